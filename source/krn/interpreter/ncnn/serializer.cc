/*
 * Reads weight arrays of an ncnn file into RawBuffers. ReadFloats handles bare float arrays, while
 * ReadWeightsWithFlag first takes a flag word that selects the element type or the table form.
 * Both pass plain arrays to ReadTyped, and a refused read ends in Invalid, which also fails the
 * stream. A target buffer is assigned only after its bytes are in.
 */
#include "krn/interpreter/ncnn/serializer.h"

#include <cstring>
#include <limits>
#include <string>

#include "krn/core/macro.h"

namespace krni {
namespace ncnn {

namespace {

constexpr uint32_t kFloatFlag = 0x0002C056u;
constexpr uint32_t kInt8Flag = 0x000D4B38u;
constexpr uint32_t kHalfFlag = 0x01306B47u;
constexpr int kTableSize = 256;

// Rounds up to a multiple of four: 5 gives 8 / 4 * 4 = 8, and 8 gives 11 / 4 * 4 = 8.
int64_t AlignUp4(int64_t bytes) {
    return (bytes + 3) / 4 * 4;
}

}  // namespace

Status Deserializer::Invalid() {
    Fail();
    LOGE("ncnn weights are shorter than the layers announce\n");
    return Status(KRNERR_INVALID_CONTENT, "model content is invalid");
}

Status Deserializer::ReadTyped(RawBuffer& buffer, int64_t bytes, DataType data_type) {
    // The upper bound keeps the narrowing to int below from changing the size.
    if (bytes < 0 || bytes > std::numeric_limits<int>::max()) {
        return Invalid();
    }
    RawBuffer result;
    // Zero bytes skip the read and still succeed, replacing the target with an empty typed buffer.
    if (bytes > 0 && !ReadRawBytes(static_cast<int>(bytes), result)) {
        return Invalid();
    }
    result.SetDataType(data_type);
    buffer = result;
    return Status();
}

Status Deserializer::ReadWeightsWithFlag(RawBuffer& buffer, int64_t count) {
    // Bounds every size computed below to well inside 64 bits.
    if (count < 0 || count > std::numeric_limits<int>::max()) {
        return Invalid();
    }
    const uint32_t flag = static_cast<uint32_t>(GetInt());
    // The stream has to be tested, not the flag, because 0 is a valid flag meaning float32.
    if (!is_) {
        return Invalid();
    }
    switch (flag) {
        case kFloatFlag:
        case 0:
            return ReadTyped(buffer, count * 4, DATA_TYPE_FLOAT);
        case kInt8Flag:
            return ReadTyped(buffer, AlignUp4(count), DATA_TYPE_INT8);
        case kHalfFlag:
            // Three halves are 6 bytes, read as 8.
            return ReadTyped(buffer, AlignUp4(count * 2), DATA_TYPE_HALF);
        default:
            break;
    }
    // Table form: every element is one of 256 floats.
    std::string table;
    std::string indices;
    // The size test comes first so that an oversized count reads nothing. For 5 elements this
    // takes 1024 table bytes and 8 index bytes.
    if (count * 4 > std::numeric_limits<int>::max() || !ReadBytes(kTableSize * 4, table) ||
        !ReadBytes(AlignUp4(count), indices)) {
        return Invalid();
    }
    RawBuffer result(static_cast<int>(count * 4));
    float* values = result.data<float>();
    for (int64_t i = 0; i < count; ++i) {
        // Without the unsigned cast, bytes above 127 could turn into negative indices where char
        // is signed. The largest offset is 255 * 4 = 1020, so the last entry ends exactly at the
        // table's end.
        const unsigned char index = static_cast<unsigned char>(indices[static_cast<size_t>(i)]);
        std::memcpy(&values[i], &table[index * 4], 4);
    }
    result.SetDataType(DATA_TYPE_FLOAT);
    buffer = result;
    return Status();
}

Status Deserializer::ReadFloats(RawBuffer& buffer, int64_t count) {
    if (count < 0 || count > std::numeric_limits<int>::max()) {
        return Invalid();
    }
    return ReadTyped(buffer, count * 4, DATA_TYPE_FLOAT);
}

}  // namespace ncnn
}  // namespace krni
