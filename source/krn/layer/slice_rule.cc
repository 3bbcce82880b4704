/*
 * Turns the two strided slice records into a SliceWalk of first source, step and output extent per
 * axis. StrideSliceWalk reverses its innermost-first lists, then takes the extents from a
 * reference or computes them axis by axis. StrideSliceV2Walk starts from whole axes and overwrites
 * the listed ones. SliceStaysInside tests a walk by its end points, and the reference path relies
 * on it.
 */
#include "krn/layer/slice_rule.h"

#include <algorithm>
#include <cstdint>

#include "krn/utils/dims_function_utils.h"

namespace krni {

namespace {

Status InvalidSlice(const char* message) {
    return Status(KRNERR_PARAM_ERR, message);
}

}  // namespace

bool SliceStaysInside(const DimsVector& input_dims, const DimsVector& output_dims, const std::vector<int>& begins,
                      const std::vector<int>& strides) {
    const size_t rank = input_dims.size();
    if (output_dims.size() != rank || begins.size() < rank || strides.size() < rank) {
        return false;
    }
    for (size_t j = 0; j < rank; ++j) {
        if (output_dims[j] < 0) {
            return false;
        }
        // An axis without output reads no source, so its begin and stride are not judged; the
        // other axes still are.
        if (output_dims[j] == 0) {
            continue;
        }
        const int64_t first = begins[j];
        // Sources are evenly spaced, so the first and last bound the rest: begin 8, stride -3 and
        // 3 outputs end at 8 - 6 = 2. The product is taken in 64 bits because it can exceed int.
        const int64_t last = first + static_cast<int64_t>(strides[j]) * (output_dims[j] - 1);
        if (strides[j] == 0 || first < 0 || first >= input_dims[j] || last < 0 || last >= input_dims[j]) {
            return false;
        }
    }
    return true;
}

Status StrideSliceWalk(const StrideSliceLayerParam& param, const DimsVector& input_dims, const DimsVector* reference,
                       SliceWalk* walk) {
    const size_t rank = input_dims.size();
    if (param.begins.size() != rank || param.ends.size() != rank || param.strides.size() != rank) {
        return InvalidSlice("StrideSliceLayer param got wrong size");
    }
    // The extent rule divides by the stride.
    if (std::find(param.strides.begin(), param.strides.end(), 0) != param.strides.end()) {
        return InvalidSlice("StrideSliceLayer param is invalid");
    }
    // Outermost dim first.
    walk->begins.assign(param.begins.rbegin(), param.begins.rend());
    walk->strides.assign(param.strides.rbegin(), param.strides.rend());
    const std::vector<int> ends(param.ends.rbegin(), param.ends.rend());
    walk->output_dims.assign(rank, 0);
    if (reference) {
        if (reference->size() < rank) {
            return InvalidSlice("StrideSliceLayer param is invalid. Check NCNN Param");
        }
        // This test ignores the stride: begin 2 with a reference extent of 4 needs an axis of at
        // least 6. SliceStaysInside below then applies the stride.
        for (size_t i = 0; i < rank; ++i) {
            const int64_t end = static_cast<int64_t>(walk->begins[i]) + (*reference)[i];
            if (walk->begins[i] < 0 || end > input_dims[i]) {
                return InvalidSlice("StrideSliceLayer param is invalid. Check NCNN Param");
            }
        }
        walk->output_dims = *reference;
        // The extents are the reference's, the steps the record's: every
        // source must still lie inside the input.
        if (!SliceStaysInside(input_dims, DimsVector(reference->begin(), reference->begin() + rank), walk->begins,
                              walk->strides)) {
            return InvalidSlice("StrideSliceLayer param is invalid. Check NCNN Param");
        }
        return Status();
    }
    for (size_t i = 0; i < rank; ++i) {
        // The first form reads an end of 0 as the end of the axis (so a
        // negative stride's span from there holds nothing).
        const int64_t end = ends[i] == 0 ? input_dims[i] : ends[i];
        const SliceSpan span = DimsFunctionUtils::SliceAxis(input_dims[i], walk->begins[i], end, walk->strides[i]);
        if (span.count < 1) {
            return InvalidSlice("StrideSliceLayer param is invalid");
        }
        // The begin SliceAxis resolved replaces the record's, so that a kernel can count its
        // sources from it directly.
        walk->begins[i] = static_cast<int>(span.begin);
        walk->output_dims[i] = static_cast<int>(span.count);
    }
    return Status();
}

Status StrideSliceV2Walk(const StrideSliceV2LayerParam& param, const DimsVector& input_dims, SliceWalk* walk) {
    // Working copies keep the record unchanged; the walk's begins are read from them after
    // StrideSlice has run.
    DimsVector begins = param.begins;
    DimsVector ends = param.ends;
    Status status;
    walk->output_dims = DimsFunctionUtils::StrideSlice(input_dims, begins, ends, param.strides, param.axes, &status);
    // Without one output dim per input dim there is no walk to fill, so begins and strides stay as
    // the caller left them.
    if (walk->output_dims.size() != input_dims.size()) {
        return status;
    }
    const int rank = static_cast<int>(input_dims.size());
    // Begin 0 and step 1 describe a whole axis, which is what an unlisted axis keeps.
    walk->begins.assign(rank, 0);
    walk->strides.assign(rank, 1);
    for (size_t j = 0; j < param.axes.size(); ++j) {
        const int axis = param.axes[j] < 0 ? param.axes[j] + rank : param.axes[j];
        if (axis < 0 || axis >= rank) {
            continue;
        }
        walk->begins[axis] = begins[j];
        walk->strides[axis] = param.strides[j];
    }
    return status;
}

}  // namespace krni
