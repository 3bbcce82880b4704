// Arbitrary bytes as a face recognition base-feature file, under a plain name
// and under a ".kzt" name (deciphered first), read by a unit whose feature
// length is fixed at four. Whatever the plain file gave must survive a write
// and a second read with the same names.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sdk/detectors/face_recognize_mat.h"

namespace {

// A unit without a network whose first output claims (1, 4, 1, 1).
class FixedLengthRecognizer : public vqailib::FaceRecognizeMat {
public:
    FixedLengthRecognizer() {
        first_output_dims_[0] = 1;
        first_output_dims_[1] = 4;
        first_output_dims_[2] = 1;
        first_output_dims_[3] = 1;
    }
};

// A fresh folder under $TMPDIR (or /tmp); a memory-backed one keeps the
// writer's fsync cheap.
const std::string& ScratchFolder() {
    static const std::string folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string name = std::string(base && *base ? base : "/tmp") + "/nimbo_base_feature_fuzz.XXXXXX";
        if (!mkdtemp(&name[0])) std::abort();
        return name;
    }();
    return folder;
}

std::string WriteBytes(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const std::string path = ScratchFolder() + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    if (std::fclose(file) != 0) std::abort();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FixedLengthRecognizer plain;
    if (plain.DeserializeFeature(WriteBytes("features.txt", data, size)) != 0) std::abort();
    for (const auto& entry : plain.GetBaseFeatures()) {
        if (entry.second.size() != 4 || entry.first.empty() || entry.first.find_first_of(" \n") != std::string::npos) {
            std::abort();
        }
    }
    FixedLengthRecognizer enciphered;
    if (enciphered.DeserializeFeature(WriteBytes("features.txt.kzt", data, size)) != 0) std::abort();

    const std::string written = ScratchFolder() + "/written.txt";
    if (plain.SerializeFeature(written) != 0) std::abort();
    FixedLengthRecognizer again;
    if (again.DeserializeFeature(written) != 0) std::abort();
    if (again.GetFeatureSize() != plain.GetFeatureSize()) std::abort();
    auto back = again.GetBaseFeatures().begin();
    for (const auto& entry : plain.GetBaseFeatures()) {
        if (back->first != entry.first) std::abort();
        ++back;
    }
    return 0;
}
