/*
 * Helpers shared by the layer coders: uniform refusals, a check on dims before saving, and the
 * reading and writing of quantisation records and biases. The quantisation pair works together,
 * the first record's data type telling the reader which shape it has. Each failure comes back as a
 * Status for the coder to pass on.
 */
#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"

#include <limits>
#include <string>

#include "krn/core/macro.h"
#include "krn/utils/string_format.h"

namespace krni {

Status RefuseSave(const char* message) {
    LOGE("%s\n", message);
    return Status(KRNERR_NULL_PARAM, message);
}

Status CheckDimsKept(const Serializer& serializer, const RawBuffer& buffer, const char* what) {
    if (serializer.KeepsDims(buffer)) {
        return Status();
    }
    // Returned, not logged: the packer reports it with the layer.
    return Status(KRNERR_WRITE_FAILED, std::string("has ") + what + " of dims " + DimsToString(buffer.GetBufferDims()) +
                                           ", which this format cannot hold");
}

Status GetQuantizationRecords(Deserializer& deserializer, RawBuffer& zero_point, RawBuffer& scale) {
    RawBuffer first;
    deserializer.GetRaw(first);
    // The type decides, not the position: int8 means that a separate scale record is still to be
    // read.
    if (first.GetDataType() == DATA_TYPE_INT8) {
        zero_point = first;
        deserializer.GetRaw(scale);
        return Status();
    }
    if (first.GetDataType() == DATA_TYPE_FLOAT) {
        scale = first;
        // The buffer size is in bytes and an int8 takes one, so 3 float scales give 3 bytes of
        // zero points.
        RawBuffer zeros(first.GetDataCount());
        zeros.SetDataType(DATA_TYPE_INT8);
        zero_point = zeros;
        return Status();
    }
    LOGE("invalid quantized layer Resource\n");
    return Status(KRNERR_QUANT_RESOURCE, "OK");
}

void PutQuantizationRecords(Serializer& serializer, const RawBuffer& zero_point, const RawBuffer& scale) {
    // An empty first record keeps the reader's default (float) type, so empty
    // zero points would be taken for the scales and the real scales left in
    // the stream for the next reader.
    if (zero_point.GetBytesSize() > 0) {
        serializer.PutRaw(zero_point);
    } else if (scale.GetBytesSize() > 0) {
        RawBuffer zeros(scale.GetDataCount());
        zeros.SetDataType(DATA_TYPE_INT8);
        serializer.PutRaw(zeros);
    }
    serializer.PutRaw(scale);
}

Status FillMissingBias(const RawBuffer& scale, RawBuffer& bias) {
    if (bias.GetBytesSize() > 0) {
        return Status();
    }
    const int count = scale.GetDataCount();
    // Keeps the byte count below within an int: 536870911 elements give 2147483644 bytes, and one
    // more would overflow.
    if (count > std::numeric_limits<int>::max() / 4) {
        LOGE("scale of %d elements is too large\n", count);
        return Status(KRNERR_INVALID_CONTENT, "model content is invalid");
    }
    // Four bytes per float, so a scale of 8 elements gets a 32-byte bias.
    RawBuffer zeros(count * 4);
    zeros.SetDataType(DATA_TYPE_FLOAT);
    bias = zeros;
    return Status();
}

Status RefuseShortLine(const char* coder_class) {
    const std::string message = std::string(coder_class) + ": invalid layer param";
    LOGE("%s\n", message.c_str());
    return Status(KRNERR_PARAM_ERR, message);
}

}  // namespace krni
