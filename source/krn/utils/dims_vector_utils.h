#ifndef KRN_UTILS_DIMS_VECTOR_UTILS_H_
#define KRN_UTILS_DIMS_VECTOR_UTILS_H_

#include <climits>
#include <cstdint>
#include <initializer_list>

#include "krn/core/common.h"

namespace krni {

// Element counts and shape comparisons. An end index of -1 (or any index past
// the vector) means "to the end".
class DimsVectorUtils {
public:
    // Product of dims[start, end); 1 for an empty range. Formed in 64 bits and
    // narrowed, so a product that fits int is exact and none is undefined.
    static int Count(const DimsVector& dims, int start_index = 0, int end_index = -1);

    // What CheckedCount and CheckedProduct return for a product past INT_MAX.
    static constexpr int64_t kCountOverflow = int64_t(INT_MAX) + 1;

    // Element count of dims[start, end) for sizes that memory is planned or
    // touched by: -1 when a dim is negative, 0 when one is 0, else the product,
    // or kCountOverflow as soon as the running product passes INT_MAX (so the
    // product never overflows). Callers refuse anything below 0 or above INT_MAX.
    static int64_t CheckedCount(const DimsVector& dims, int start_index = 0, int end_index = -1);
    // The same rules over factors already widened, such as padded channel counts.
    static int64_t CheckedProduct(std::initializer_list<int64_t> factors);
    // True when the product of the dims' magnitudes is at most INT_MAX: the model
    // readers' limit on input dims, under which no count formed from them wraps.
    static bool MagnitudeCountFitsInt(const DimsVector& dims);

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
