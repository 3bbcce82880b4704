#ifndef KRN_UTILS_DIMS_VECTOR_UTILS_H_
#define KRN_UTILS_DIMS_VECTOR_UTILS_H_

#include "krn/core/common.h"

namespace krni {

// Element counts and shape comparisons. An end index of -1 (or any index past
// the vector) means "to the end".
class DimsVectorUtils {
public:
    // Product of dims[start, end); 1 for an empty range. Formed in 64 bits and
    // narrowed, so a product that fits int is exact and none is undefined.
    static int Count(const DimsVector& dims, int start_index = 0, int end_index = -1);

    // Copy of the longer vector (the first on a tie) with the elementwise
    // max/min of the two over [start, end) clipped to the shorter length.
    static DimsVector Max(const DimsVector& dims0, const DimsVector& dims1, int start_index = 0,
                          int end_index = -1);
    static DimsVector Min(const DimsVector& dims0, const DimsVector& dims1, int start_index = 0,
                          int end_index = -1);

    // False for differing lengths or a start index outside dims0.
    static bool Equal(const DimsVector& dims0, const DimsVector& dims1, int start_index = 0, int end_index = -1);

    // Reorder the first four entries.
    static DimsVector NCHW2NHWC(const DimsVector& dims);
    static DimsVector NHWC2NCHW(const DimsVector& dims);
};

// Row-major conversion between a flat offset and a multi-dimensional index.
class DimsOffsetUtils {
public:
    static DimsVector ConvertOffsetToIndex(const DimsVector& dims, int offset);
    static int ConvertIndexToOffset(const DimsVector& dims, const DimsVector& index);
};

}  // namespace krni

#endif  // KRN_UTILS_DIMS_VECTOR_UTILS_H_
