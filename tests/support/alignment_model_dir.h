#ifndef NIMBO_TESTS_SUPPORT_ALIGNMENT_MODEL_DIR_H_
#define NIMBO_TESTS_SUPPORT_ALIGNMENT_MODEL_DIR_H_

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "face_alignment/jx_description_cipher.h"
#include "krn/core/common.h"

namespace nimbo_test {

// One network of a face alignment model directory: its input "data", global
// average pooling and one inner product per output, in declaration order,
// with zero weights and the output's values as bias.
struct AlignmentNetworkFixture {
    krni::DimsVector input_dims;
    std::vector<std::pair<std::string, std::vector<float>>> outputs;
};

// A face alignment model directory: the configuration entries (written as
// "key=value" lines in key order) and the networks by name.
struct AlignmentModelDir {
    std::map<std::string, std::string> config;
    std::map<std::string, AlignmentNetworkFixture> networks;
};

// The configuration file name the writer uses.
constexpr const char* kAlignmentConfigName = "config.ini";

// A directory of the five-point (1x1x64x64, output "landmarks5" of 10
// values) and sparse (1x3x112x112, outputs declared "score" 1, "visibility"
// 117, "points" 234, so name order differs) networks, and with dense the dense
// network (1x3x64x64, "dense_points" 316) and "type" "dense". Every value is
// 0; scales 1, version "v-test"; "<name>_proto" and "<name>_model" name the
// files "<name>.proto" and "<name>.model".
AlignmentModelDir DefaultAlignmentModelDir(bool dense);

// DefaultAlignmentModelDir with outputs that place a face: five points and
// sparse points at the reference faces of their crops, score and
// visibility logits 4 (0.982), dense points spread around each crop centre.
AlignmentModelDir FaceAlignmentModelDir(bool dense);

// Writes layout into the existing directory: per network a second-format model
// whose description is enciphered under key (padded with newlines to whole
// cipher blocks), and the configuration as config_name (the face SDK looks
// for "config_dense.ini" and its kin). False when a network cannot be packed
// or a file written. Needs no GoogleTest.
bool WriteAlignmentModelDir(const std::string& directory, const AlignmentModelDir& layout, const JXDescriptionKey& key,
                            const std::string& config_name = kAlignmentConfigName);

// XTEA encipherment, 32 cycles, electronic codebook, words little-endian; the
// bytes are zero-padded to whole 8-byte blocks.
std::string XteaEncipher(const std::string& bytes, const JXDescriptionKey& key);

#ifdef NIMBO_ALIGNMENT_KEY_TOKENS
// The key the library picks from its built-in token list (test executables
// that are given the build's key material).
inline JXDescriptionKey BuiltInAlignmentKey() {
    JXDescriptionKey key{};
    SelectKeyWords(NIMBO_ALIGNMENT_KEY_TOKENS, NIMBO_ALIGNMENT_KEY_MARKER, key);
    return key;
}
#endif

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_ALIGNMENT_MODEL_DIR_H_
