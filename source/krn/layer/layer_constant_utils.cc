#include "krn/layer/layer_constant_utils.h"

#include <cstdint>

#include "krn/utils/data_type_utils.h"

namespace krni {

bool ReadConstantInts(const RawBuffer& buffer, std::vector<int>& values) {
    const int count = buffer.GetDataCount();
    if (buffer.GetDataType() == DATA_TYPE_INT32) {
        const int* data = buffer.data<int>();
        values.assign(data, data + count);
        return true;
    }
    if (buffer.GetDataType() == DATA_TYPE_INT64) {
        const int64_t* data = buffer.data<int64_t>();
        values.resize(count);
        for (int i = 0; i < count; ++i) {
            values[i] = DataTypeUtils::SaturateCast(data[i]);
        }
        return true;
    }
    return false;
}

bool ReadConstantFloats(const RawBuffer& buffer, std::vector<float>& values) {
    if (buffer.GetDataType() != DATA_TYPE_FLOAT) {
        return false;
    }
    const float* data = buffer.data<float>();
    values.assign(data, data + buffer.GetDataCount());
    return true;
}

}  // namespace krni
