#ifndef KRN_INTERPRETER_NCNN_SERIALIZER_H_
#define KRN_INTERPRETER_NCNN_SERIALIZER_H_

#include <cstdint>
#include <istream>

#include "krn/core/status.h"
#include "krn/interpreter/krn/serializer.h"

namespace krni {
namespace ncnn {

// Reads the arrays of an ncnn weight file, which has no header or framing:
// each layer's coder reads its arrays in file order.
//
// Counts come from the param text, so every read checks them against the
// bytes the stream still holds before allocating: a negative count, a byte
// count above INT_MAX or beyond the end allocates nothing, leaves the target
// as it was, fails the stream and returns 0x6005 "model content is invalid".
class Deserializer : public krni::Deserializer {
public:
    explicit Deserializer(std::istream& is) : krni::Deserializer(is) {}

    // A flag word, then `count` elements: 0x0002C056 or 0 float32, 0x000D4B38
    // int8, 0x01306B47 half (both padded to four bytes, padding kept); any
    // other flag a table of 256 floats and one index byte per element (padded
    // to four bytes), giving `count` floats.
    Status ReadWeightsWithFlag(RawBuffer& buffer, int64_t count);

    // `count` float32 values without a flag word.
    Status ReadFloats(RawBuffer& buffer, int64_t count);

private:
    // Exactly `bytes` bytes into a new buffer of `data_type`.
    Status ReadTyped(RawBuffer& buffer, int64_t bytes, DataType data_type);
    Status Invalid();
};

}  // namespace ncnn
}  // namespace krni

#endif  // KRN_INTERPRETER_NCNN_SERIALIZER_H_
