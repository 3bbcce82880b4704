#ifndef KRN_UTILS_DIMS_FUNCTION_UTILS_H_
#define KRN_UTILS_DIMS_FUNCTION_UTILS_H_

#include <cstdint>
#include <vector>

#include "krn/core/common.h"
#include "krn/core/status.h"

namespace krni {

// A scalar of a range layer: four bytes read as a float or an int32, as the
// accompanying data type says.
union RangeData {
    float f;
    int i;
};

// The positions a slice takes along one axis (DimsFunctionUtils::SliceAxis):
// `count` of them from `begin` by the stride; `begin` and `end` are the
// clamped bounds.
struct SliceSpan {
    int64_t begin = 0;
    int64_t end = 0;
    int64_t count = 0;
};

// Shape arithmetic shared by layers and accelerations, and the index helpers
// of kernels that walk a tensor by multi-dimensional index.
//
// Fallible functions take an optional status: on an error it is overwritten
// with the code and message, on success it is left untouched. Vectors that a
// function hands back modified are taken by value; the rest by const reference
// so that the per-element helpers do not allocate.
class DimsFunctionUtils {
public:
    // Broadcast of two shapes aligned at their ends; 0x1000 on a mismatch (the
    // longer shape's entry stays).
    static DimsVector Expand(DimsVector dims0, DimsVector dims1, Status* status = nullptr);

    // (N, C, out_h, out_w) from sizes {w, h} when given, else from scales
    // {w, h}; mode 1-3 is required with scales. Empty on a bad mode or when
    // the input has fewer than 4 dims or fewer than 2 scales/sizes.
    static DimsVector Upsample(const DimsVector& input_dims, const std::vector<float>& scales,
                               const std::vector<int>& sizes, int mode, Status* status = nullptr);

    // {count} of [start, limit) by delta, rounded up; int32 and float only.
    static DimsVector Range(RangeData start, RangeData limit, RangeData delta, DataType type, Status* status = nullptr);

    // First `axis` input dims, then `shape` (0 copies the input dim, one -1 is
    // inferred from the element count). Empty on bad parameters.
    static DimsVector Reshape(const DimsVector& input_dims, const DimsVector& shape, int axis, int axis_count,
                              Status* status = nullptr);

    // The one statement of which positions a strided slice takes along an
    // axis of `extent` (both slice kinds, every device, the shape steps):
    // a negative begin or end counts from the end of the axis, once; then
    // both are clamped, to [0, extent] for a positive stride and to
    // [-1, extent - 1] for a negative one; the positions are begin,
    // begin + stride, ... strictly before end (after it, for a negative
    // stride). So every position lies inside the axis and the count never
    // exceeds the extent. Formed in 64 bits, so any int operands are defined.
    // A span of no position (a zero stride too) has count 0; over an axis of
    // no element both bounds are 0.
    static SliceSpan SliceAxis(int64_t extent, int64_t begin, int64_t end, int64_t stride);

    // Output dims of a strided slice of the listed axes. Begins and ends are
    // rewritten to the clamped bounds of SliceAxis; each extent is its count.
    // A zero stride leaves its axis whole; an axis outside the rank is left
    // whole. Of an axis listed twice only the last entry is read: an earlier
    // one is neither rewritten nor judged. A stride of 0 or a span of no
    // position (extent 0) gives 0x1000 "StrideSliceV2Layer param is invalid".
    static DimsVector StrideSlice(const DimsVector& input_dims, DimsVector& begins, DimsVector& ends,
                                  const DimsVector& strides, const DimsVector& axes, Status* status = nullptr);

    // Input index read by an output index of a padding layer; pads holds the
    // leading pad of every axis. Type 0 constant (test with IsInBox), 1 reflect.
    static DimsVector Pad(DimsVector index, const DimsVector& input_dims, const DimsVector& pads, int type,
                          Status* status = nullptr);

    // The longer of the two lists, with the aligned trailing entries multiplied.
    static DimsVector Tile(const DimsVector& input_dims, const DimsVector& repeats);

    // Every entry in [0, box entry); an empty index is in the box.
    static bool IsInBox(const DimsVector& index, const DimsVector& box);

    // Row-major advance by step; a carry out of the first axis wraps to the
    // start, and no carry passes an axis of size <= 0.
    static DimsVector IncreaseIndex(DimsVector index, const DimsVector& shape, int step = 1);

    // Each entry modulo the shape entry (sign of the dividend); 0 over a zero
    // shape entry.
    static DimsVector ModIndex(DimsVector index, const DimsVector& shape);

    // Row-major strides: entry i is the product of the dims after i.
    static DimsVector StrideOfShape(const DimsVector& shape);
    static DimsVector GetDimsStep(const DimsVector& shape);

    // dims[i], or 1 outside the vector.
    static int GetDim(const DimsVector& dims, int i);
    // Count(dims, start, end), or 1 when that is <= 0.
    static int GetDimProduct(const DimsVector& dims, int start_index = 0, int end_index = -1);
};

}  // namespace krni

#endif  // KRN_UTILS_DIMS_FUNCTION_UTILS_H_
