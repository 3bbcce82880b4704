#ifndef KRN_UTILS_INDEX_VALUES_H_
#define KRN_UTILS_INDEX_VALUES_H_

#include <cstdint>

#include "krn/core/common.h"

namespace krni {

// Indices are whole numbers read by value, whatever width holds them: the
// one way every index reader (a Gather's kernels and its shape step) reads
// them, so that indices a Cast narrowed or a model stored as int64 select
// what int32 ones of the same values do.

// Whether a blob or buffer of the type holds whole numbers an index reader
// reads by value: int8, int32 or int64.
inline bool HoldsIndexValues(DataType type) {
    return type == DATA_TYPE_INT8 || type == DATA_TYPE_INT32 || type == DATA_TYPE_INT64;
}

// Bytes of one index of the type (HoldsIndexValues), else 0.
inline int IndexValueBytes(DataType type) {
    return type == DATA_TYPE_INT8 ? 1 : type == DATA_TYPE_INT32 ? 4 : type == DATA_TYPE_INT64 ? 8 : 0;
}

// Element `i` of the indices at `data`, of the type (HoldsIndexValues), by
// value. An int64 value past int32's range stays past it: it lies outside
// every axis, as any index outside the data does.
inline int64_t IndexValueAt(const void* data, DataType type, int64_t i) {
    switch (type) {
        case DATA_TYPE_INT8:
            return static_cast<const int8_t*>(data)[i];
        case DATA_TYPE_INT64:
            return static_cast<const int64_t*>(data)[i];
        default:
            return static_cast<const int32_t*>(data)[i];
    }
}

}  // namespace krni

#endif  // KRN_UTILS_INDEX_VALUES_H_
