/*
 * Answers questions about element types, size in bytes and printable name, and narrows 64-bit
 * values to int, with no state kept between calls.
 */
#include "krn/utils/data_type_utils.h"

#include <climits>

#include "krn/core/macro.h"

namespace krni {

int DataTypeUtils::GetBytesSize(DataType data_type) {
    // Switching on int lets the bare 6 stand as a case label beside the enumerators.
    switch (static_cast<int>(data_type)) {
        case DATA_TYPE_FLOAT:
        case DATA_TYPE_INT32:
        case 6:
            return 4;
        case DATA_TYPE_HALF:
        case DATA_TYPE_BFP16:
            return 2;
        case DATA_TYPE_INT8:
            return 1;
        case DATA_TYPE_INT64:
            return 8;
        default:
            LOGE("GetBytes Undefined \n");
            // Negative, so test it before multiplying by an element count.
            return -1;
    }
}

std::string DataTypeUtils::GetDataTypeString(DataType data_type) {
    switch (data_type) {
        case DATA_TYPE_FLOAT:
            return "float";
        case DATA_TYPE_HALF:
            return "half";
        case DATA_TYPE_INT8:
            return "int8";
        case DATA_TYPE_INT32:
            return "int32";
        case DATA_TYPE_BFP16:
            return "bfp16";
        case DATA_TYPE_INT64:
            return "int64";
        default:
            return "";
    }
}

int DataTypeUtils::SaturateCast(long long value) {
    // Both limits are tested before the cast, so it only sees values that fit: 3000000000 returns
    // 2147483647.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace krni
