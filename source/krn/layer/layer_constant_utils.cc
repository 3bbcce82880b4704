/*
 * Turns elements of several data types into int32 or float vectors, and writes such values back as
 * a constant of a chosen float type. ReadInts and ReadFloats work on raw memory, and the two
 * ReadConstant functions feed them a buffer's type, data and count. FloatConstantByValue reads
 * through ReadConstantFloats, except for int32, and then narrows the values.
 */
#include "krn/layer/layer_constant_utils.h"

#include <algorithm>

#include "krn/utils/data_type_utils.h"

namespace krni {

const std::vector<DataType>& IntegerValueTypes() {
    static const std::vector<DataType> types = {DATA_TYPE_INT32, DATA_TYPE_INT64};
    return types;
}

const std::vector<DataType>& RealValueTypes() {
    static const std::vector<DataType> types = {DATA_TYPE_FLOAT, DATA_TYPE_HALF, DATA_TYPE_BFP16};
    return types;
}

bool ReadInts(DataType type, const void* data, int64_t count, std::vector<int>& values) {
    // A negative count becomes 0, so the pointer range below cannot run backwards; the result is
    // then an empty list and still true.
    count = std::max<int64_t>(count, 0);
    if (type == DATA_TYPE_INT32) {
        const auto* ints = static_cast<const int*>(data);
        values.assign(ints, ints + count);
        return true;
    }
    if (type == DATA_TYPE_INT64) {
        const auto* longs = static_cast<const int64_t*>(data);
        values.resize(static_cast<size_t>(count));
        for (int64_t i = 0; i < count; ++i) {
            // Values out of range stop at the limit instead of wrapping: 3000000000 becomes
            // 2147483647.
            values[static_cast<size_t>(i)] = DataTypeUtils::SaturateCast(longs[i]);
        }
        return true;
    }
    return false;
}

bool ReadFloats(DataType type, const void* data, int64_t count, std::vector<float>& values) {
    count = std::max<int64_t>(count, 0);
    if (type == DATA_TYPE_FLOAT) {
        const auto* floats = static_cast<const float*>(data);
        values.assign(floats, floats + count);
        return true;
    }
    if (type != DATA_TYPE_HALF && type != DATA_TYPE_BFP16) {
        return false;
    }
    // The conversion fills a separate vector that is swapped in at the end, so a failed conversion
    // leaves the caller's values as they were.
    std::vector<float> widened(static_cast<size_t>(count));
    // With no elements the converters are not called, and the read succeeds with an empty list.
    if (count > 0) {
        void* source = const_cast<void*>(data);
        const int n = static_cast<int>(count);
        const int failed = type == DATA_TYPE_HALF ? ConvertFromHalfToFloat(source, widened.data(), n)
                                                  : ConvertFromBFP16ToFloat(source, widened.data(), n);
        if (failed != 0) {
            return false;
        }
    }
    values.swap(widened);
    return true;
}

bool ReadConstantInts(const RawBuffer& buffer, std::vector<int>& values) {
    return ReadInts(buffer.GetDataType(), buffer.data<char>(), buffer.GetDataCount(), values);
}

bool ReadConstantFloats(const RawBuffer& buffer, std::vector<float>& values) {
    return ReadFloats(buffer.GetDataType(), buffer.data<char>(), buffer.GetDataCount(), values);
}

RawBuffer FloatConstantByValue(const RawBuffer& buffer, DataType type) {
    std::vector<float> values;
    if (type != DATA_TYPE_FLOAT && type != DATA_TYPE_HALF && type != DATA_TYPE_BFP16) {
        return buffer;
    }
    // ReadFloats refuses int32, so those values are converted here, each to the nearest float:
    // 16777217 becomes 16777216.
    if (buffer.GetDataType() == DATA_TYPE_INT32) {
        const auto* ints = buffer.data<int32_t>();
        values.assign(ints, ints + std::max(buffer.GetDataCount(), 0));
    } else if (!ReadConstantFloats(buffer, values)) {
        return buffer;
    }
    const int count = static_cast<int>(values.size());
    // Three values take 12 bytes as float and 6 as half or bfloat16.
    const int bytes = count * (type == DATA_TYPE_FLOAT ? 4 : 2);
    RawBuffer result(bytes, buffer.GetBufferDims());
    if (type == DATA_TYPE_FLOAT) {
        std::copy(values.begin(), values.end(), result.data<float>());
    } else if (type == DATA_TYPE_HALF) {
        ConvertFromFloatToHalf(values.data(), result.data<char>(), count);
    } else {
        ConvertFromFloatToBFP16(values.data(), result.data<char>(), count);
    }
    // The result was built from a byte count and dims alone, so its element type has to be set
    // here: the readers above choose their conversion by it.
    result.SetDataType(type);
    return result;
}

}  // namespace krni
