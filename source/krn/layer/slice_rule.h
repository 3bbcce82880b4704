#ifndef KRN_LAYER_SLICE_RULE_H_
#define KRN_LAYER_SLICE_RULE_H_

#include <vector>

#include "krn/core/common.h"
#include "krn/core/status.h"
#include "krn/interpreter/layer_param/stride_slice_layer_param.h"

namespace krni {

// The one reading of the strided slice records, shared by the layers' shape
// steps and every device's kernels: per input axis, outermost first, the
// first source index and the step between sources, and the output dims. The
// positions along each axis are DimsFunctionUtils::SliceAxis's, which lie
// inside the axis; a record whose slice would hold no element (or, with a
// second input's dims, leave the input) is refused by the shape step. The
// kernels copy out[k] elements per axis from begins[k] on; the CPU and packed
// ones first check again that every source lies inside the input
// (SliceStaysInside), a cheap guard against a wrong walk.
struct SliceWalk {
    std::vector<int> begins;
    std::vector<int> strides;
    DimsVector output_dims;
};

// True when, for every axis, the first and last source indices of an output
// of these dims lie inside the input axis (an empty output reads nothing).
bool SliceStaysInside(const DimsVector& input_dims, const DimsVector& output_dims, const std::vector<int>& begins,
                      const std::vector<int>& strides);

// StridedSlice: the lists hold one entry per input dim, innermost first, and
// take the positions of DimsFunctionUtils::SliceAxis, but for an end of 0,
// which is the end of the axis (so a negative stride from there takes none).
// With `reference` (the dims of a second input) the output takes those dims
// from the begins on, which must lie inside the input. 0x1000
// "StrideSliceLayer param got wrong size", "StrideSliceLayer param is invalid"
// (a zero stride, a span of no position), "StrideSliceLayer param is invalid.
// Check NCNN Param" (a reference of too few dims or past the input).
Status StrideSliceWalk(const StrideSliceLayerParam& param, const DimsVector& input_dims,
                       const DimsVector* reference, SliceWalk* walk);

// StridedSliceV2: the listed axes (negative from the end; axes outside the
// rank are left whole; where an axis is listed twice the last entry holds and
// an earlier one is not judged)
// through DimsFunctionUtils::StrideSlice (SliceAxis's positions: an end of
// INT_MAX or INT_MIN is clamped as any end past the axis is), whose failures
// are returned (the walk still filled, for the folding run, which accepts an
// empty slice); the other axes are whole. The record is read, not rewritten.
Status StrideSliceV2Walk(const StrideSliceV2LayerParam& param, const DimsVector& input_dims, SliceWalk* walk);

}  // namespace krni

#endif  // KRN_LAYER_SLICE_RULE_H_
