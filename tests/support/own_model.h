#ifndef NIMBO_TESTS_SUPPORT_OWN_MODEL_H_
#define NIMBO_TESTS_SUPPORT_OWN_MODEL_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "krn/interpreter/krn/serializer.h"

namespace nimbo_test {

// A description of the engine's own format as its writer lays it out: every
// line quoted and closed by " ," and a line feed; lines 2 (blob names) and 4
// (layer count) are filled in from `layers`.
std::string OwnDescription(const std::string& header, const std::string& inputs, const std::string& outputs,
                           const std::vector<std::string>& layers);

// A binary model: the magic word (when `magic`), the layer count word, then
// whatever `body` writes (records, constants, trailing bytes).
std::string OwnModel(int count, const std::function<void(krni::Serializer&)>& body = nullptr, bool magic = true);

// Appends the header of one layer's weight record (the type text names the
// kind, e.g. "Convolution1D").
void PutLayerHeader(krni::Serializer& serializer, const std::string& type, const std::string& name);

// Raw buffers of the values and dims (none: a buffer the reader leaves
// without dims).
krni::RawBuffer FloatBuffer(const std::vector<float>& values, const krni::DimsVector& dims);
krni::RawBuffer Int32Buffer(const std::vector<int32_t>& values, const krni::DimsVector& dims);
// A stored buffer of halves of the values.
krni::RawBuffer HalfBuffer(const std::vector<float>& values, const krni::DimsVector& dims);
// A buffer of the type (float, half, bfloat16, int8, int32 or int64) holding
// the values converted by value: whole types take them truncated toward zero
// and held to their range, half and bfloat16 as their narrowing rounds them.
krni::RawBuffer BufferOf(krni::DataType type, const std::vector<float>& values, const krni::DimsVector& dims);
// The elements of a buffer of those types as floats; empty for another type.
std::vector<float> ValuesOf(const krni::RawBuffer& buffer);

// Appends FloatBuffer of the values and dims.
void PutFloatBuffer(krni::Serializer& serializer, const std::vector<float>& values, const krni::DimsVector& dims);

// The quantisation record of an int8 blob: its scales (one, or one per
// channel) and zero points (none: a 0 for each scale).
struct BlobScales {
    std::string blob;
    std::vector<float> scales;
    std::vector<float> zero_points = {};
};

// Appends the record, which the int8 blob of that name reads.
void PutBlobScales(krni::Serializer& serializer, const BlobScales& record);

// Appends the model's constants after its layer records: the writer's magic
// word, their count, then each name and buffer.
void PutConstants(krni::Serializer& serializer, const std::map<std::string, krni::RawBuffer>& constants);

// Appends the weight record of one convolution-family layer: its header, then
// the name, whether it has a bias, the float filter and, when `bias` is not
// empty, the bias (each flat).
void PutConvWeights(krni::Serializer& serializer, const std::string& type, const std::string& name,
                    const std::vector<float>& filter, const std::vector<float>& bias = {});

// `plain` enciphered for model files under the 16 first bytes of `key`.
std::string Encipher(const std::string& plain, const std::string& key);

}  // namespace nimbo_test

#endif
