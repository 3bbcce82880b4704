#ifndef KRN_UTILS_DATA_TYPE_UTILS_H_
#define KRN_UTILS_DATA_TYPE_UTILS_H_

#include <string>

#include "krn/core/common.h"

namespace krni {

class DataTypeUtils {
public:
    // Element size in bytes: float 4, half 2, int8 1, int32 4, bfp16 2,
    // int64 8, and 4 for the unnamed type 6; -1 (logged) for anything else.
    static int GetBytesSize(DataType data_type);

    // "float", "half", "int8", "int32", "bfp16", "int64"; "" otherwise.
    static std::string GetDataTypeString(DataType data_type);

    // Clamps to the int32 range.
    static int SaturateCast(long long value);
};

}  // namespace krni

#endif  // KRN_UTILS_DATA_TYPE_UTILS_H_
