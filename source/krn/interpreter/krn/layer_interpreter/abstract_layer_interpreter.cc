#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"

#include "krn/core/macro.h"

namespace krni {

Status RefuseSave(const char* message) {
    LOGE("%s\n", message);
    return Status(KRNERR_NULL_PARAM, message);
}

Status GetQuantizationRecords(Deserializer& deserializer, RawBuffer& zero_point, RawBuffer& scale) {
    RawBuffer first;
    deserializer.GetRaw(first);
    if (first.GetDataType() == DATA_TYPE_INT8) {
        zero_point = first;
        deserializer.GetRaw(scale);
        return Status();
    }
    if (first.GetDataType() == DATA_TYPE_FLOAT) {
        scale = first;
        RawBuffer zeros(first.GetDataCount());
        zeros.SetDataType(DATA_TYPE_INT8);
        zero_point = zeros;
        return Status();
    }
    LOGE("invalid quantized layer Resource\n");
    return Status(KRNERR_QUANT_RESOURCE, "OK");
}

void PutQuantizationRecords(Serializer& serializer, const RawBuffer& zero_point, const RawBuffer& scale) {
    serializer.PutRaw(zero_point);
    serializer.PutRaw(scale);
}

}  // namespace krni
