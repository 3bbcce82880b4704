/*
 * Works out layer output shapes from input dims and parameters, and steps or maps
 * multi-dimensional indexes over such shapes. The functions keep no state between calls; they
 * share the two local helpers and take element products from DimsVectorUtils::Count. Errors are
 * reported through the optional status, and several functions still return dims after setting it,
 * so a caller has to test the status rather than look for an empty result. StrideSlice leaves its
 * bounds arithmetic to SliceAxis, so a change there alters both the extents and the begins and
 * ends written back.
 */
#include "krn/utils/dims_function_utils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "krn/core/macro.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

// A later error replaces an earlier one, so after several failures in one call the caller sees the
// last message.
void SetStatus(Status* status, int code, const char* message) {
    if (status) {
        *status = Status(code, message);
    }
}

// Float to int without the undefined conversion of NaN or values beyond int:
// those become 0, which callers treat as an invalid extent.
int FloatToIntOrZero(float value) {
    // The upper test is >= because 2^31 is exact as a float while INT_MAX is not. -2^31 fits int
    // and is let through.
    if (std::isnan(value) || value >= 2147483648.0f || value < -2147483648.0f) {
        return 0;
    }
    return static_cast<int>(value);
}

}  // namespace

// The shorter shape is laid against the tail of the longer one. {2, 1, 4} with {3, 4} has offset
// 1: the 1 becomes 3, the 4s agree, and the result is {2, 3, 4}.
DimsVector DimsFunctionUtils::Expand(DimsVector dims0, DimsVector dims1, Status* status) {
    const bool first_longer = dims0.size() >= dims1.size();
    DimsVector result = first_longer ? std::move(dims0) : std::move(dims1);
    // The longer argument has been moved into result, so from here on only the other one may be
    // read.
    const DimsVector& shorter = first_longer ? dims1 : dims0;
    const size_t offset = result.size() - shorter.size();
    for (size_t i = 0; i < shorter.size(); ++i) {
        int& entry = result[offset + i];
        if (entry == 1 || entry == -1) {
            entry = std::max(entry, shorter[i]);
        } else if (entry != shorter[i]) {
            SetStatus(status, KRNERR_PARAM_ERR, "expand param dims error");
        }
    }
    return result;
}

DimsVector DimsFunctionUtils::Upsample(const DimsVector& input_dims, const std::vector<float>& scales,
                                       const std::vector<int>& sizes, int mode, Status* status) {
    if (sizes.empty() && mode != 1 && mode != 2 && mode != 3) {
        SetStatus(status, KRNERR_PARAM_ERR, "unsupport upsample type");
        return {};
    }
    // Sizes win over scales when both are given. The length test covers the list in use because
    // entries 0 and 1 of it, and input dims up to index 3, are read below.
    if (input_dims.size() < 4 || (sizes.empty() ? scales.size() : sizes.size()) < 2) {
        SetStatus(status, KRNERR_PARAM_ERR, "UpsampleLayer has invalid output shape");
        return {};
    }
    int width = 0;
    int height = 0;
    if (sizes.empty()) {
        // The lists hold width first while the dims hold height first, so entry 0 pairs with
        // dims[3]. A width of 5 at scale 1.5 gives 7.5, which rounds to 8. An unconvertible
        // product becomes 0 and fails the check below.
        width = FloatToIntOrZero(std::roundf(static_cast<float>(input_dims[3]) * scales[0]));
        height = FloatToIntOrZero(std::roundf(static_cast<float>(input_dims[2]) * scales[1]));
    } else {
        width = sizes[0];
        height = sizes[1];
    }
    // There is no return here: the rejected width or height still goes out in the result, and the
    // status marks the failure.
    if (width <= 0 || height <= 0) {
        SetStatus(status, KRNERR_PARAM_ERR, "UpsampleLayer has invalid output shape");
    }
    return {input_dims[0], input_dims[1], height, width};
}

DimsVector DimsFunctionUtils::Range(RangeData start, RangeData limit, RangeData delta, DataType type, Status* status) {
    if (type != DATA_TYPE_INT32 && type != DATA_TYPE_FLOAT) {
        SetStatus(status, KRNERR_PARAM_ERR, "RangeLayer has invalid type");
        return {0};
    }
    // Both types round the count up: 0, 2, 4 are three values of [0, 5).
    int64_t count = 0;
    bool valid = true;
    if (type == DATA_TYPE_INT32) {
        // Widened before subtracting, since a limit of INT_MAX with a start of -1 would overflow
        // int.
        const int64_t span = static_cast<int64_t>(limit.i) - start.i;
        const int64_t step = delta.i;
        if (step == 0) {
            valid = false;
        } else {
            // Division truncates toward zero, so a remainder adds a value only when span and step
            // point the same way. A span of 5 by 2 gives 2, then 3; a span of -5 by 2 stays at -2
            // and is raised to 0 at the return.
            count = span / step;
            if (span % step != 0 && (span < 0) == (step < 0)) {
                ++count;
            }
        }
    } else {
        // A delta of 0 yields infinity or NaN here and is rejected on the next line. With a usable
        // delta, a count too large for int becomes INT64_MAX and fails the limit test below.
        const float steps = std::ceil((limit.f - start.f) / delta.f);
        valid = delta.f != 0.0f && !std::isnan(steps);
        // Negative counts (an empty range, even an infinitely long one) become 0 below.
        count = (valid && steps > 0.0f) ? (steps >= 2147483648.0f ? INT64_MAX : static_cast<int64_t>(steps)) : 0;
    }
    if (!valid || count > INT_MAX) {
        SetStatus(status, KRNERR_PARAM_ERR, "RangeLayer has invalid delta");
        return {0};
    }
    return {static_cast<int>(std::max<int64_t>(count, 0))};
}

DimsVector DimsFunctionUtils::Reshape(const DimsVector& input_dims, const DimsVector& shape, int axis, int axis_count,
                                      Status* status) {
    const int rank = static_cast<int>(input_dims.size());
    // An axis equal to the rank is accepted: all input dims are kept and the shape entries are
    // appended after them.
    if (axis < 0 || axis > rank || axis_count > static_cast<int>(shape.size())) {
        SetStatus(status, KRNERR_PARAM_ERR, "reshape param size error");
        return {};
    }
    // Filled with 1 so that the slot of a -1 entry is neutral in the product taken later. Shape
    // entries past axis_count are not read and leave a 1 as well.
    DimsVector result(axis + shape.size(), 1);
    std::copy(input_dims.begin(), input_dims.begin() + axis, result.begin());
    int infer_index = -1;
    for (int j = 0; j < axis_count; ++j) {
        const int position = axis + j;
        if (shape[j] == 0) {
            // A 0 copies the input dim at the same output position, so an input axis must exist
            // there.
            if (position >= rank) {
                SetStatus(status, KRNERR_PARAM_ERR, "reshape param size error");
                return {};
            }
            result[position] = input_dims[position];
        } else if (shape[j] == -1) {
            // Two unknown extents cannot be settled by one element count, so a second -1 is
            // refused.
            if (infer_index >= 0) {
                SetStatus(status, KRNERR_PARAM_ERR, "reshape param size error");
                return {};
            }
            infer_index = position;
        } else {
            result[position] = shape[j];
        }
    }
    if (infer_index < 0) {
        return result;
    }
    // Input {2, 3, 4} with shape {0, -1} at axis 0 has result {2, 1} here. The known product is 2,
    // the input holds 24 elements, and the inferred entry becomes 12.
    const int64_t known = DimsVectorUtils::Count(result);
    if (known == 0) {
        // The inferred entry keeps its placeholder 1.
        SetStatus(status, KRNERR_INST_ERR, "Error: blob count is zero");
        return result;
    }
    const int64_t inferred = DimsVectorUtils::Count(input_dims) / known;
    if (inferred < 1 || inferred > INT_MAX) {
        SetStatus(status, KRNERR_INST_ERR, "Error: blob shape is zero");
    }
    result[infer_index] = static_cast<int>(inferred);
    return result;
}

DimsVector DimsFunctionUtils::StrideSlice(const DimsVector& input_dims, DimsVector& begins, DimsVector& ends,
                                          const DimsVector& strides, const DimsVector& axes, Status* status) {
    if (begins.size() != axes.size() || ends.size() != axes.size() || strides.size() != axes.size()) {
        LOGE("StrideSliceV2Layer param of axes, ends, strides size is invalid\n");
        SetStatus(status, KRNERR_PARAM_ERR, "StrideSliceV2Layer param of axes, ends, strides size is invalid");
        return {};
    }
    const int rank = static_cast<int>(input_dims.size());
    const auto axis_of = [rank](int listed) { return listed < 0 ? listed + rank : listed; };
    DimsVector result = input_dims;
    for (size_t i = 0; i < axes.size(); ++i) {
        const int axis = axis_of(axes[i]);
        if (axis < 0 || axis >= rank) {
            continue;
        }
        // Of an axis listed twice the last entry holds, so an earlier one is
        // neither read nor judged: its span may be empty or its stride 0.
        const auto later = std::find_if(axes.begin() + static_cast<std::ptrdiff_t>(i) + 1, axes.end(),
                                        [&](int listed) { return axis_of(listed) == axis; });
        // The search goes through axis_of, so with rank 4 the entries -1 and 3 count as the same
        // axis.
        if (later != axes.end()) {
            continue;
        }
        const int stride = strides[i];
        if (stride == 0) {
            LOGE("StrideSliceV2Layer param is invalid\n");
            SetStatus(status, KRNERR_PARAM_ERR, "StrideSliceV2Layer param is invalid");
            continue;
        }
        const SliceSpan span = SliceAxis(input_dims[axis], begins[i], ends[i], stride);
        // The clamped bounds lie in [-1, extent], so they stay ints.
        begins[i] = static_cast<int>(span.begin);
        // With a negative stride this may store -1, meaning the place before index 0. Passing the
        // rewritten bounds through SliceAxis again would take that -1 for the last element.
        ends[i] = static_cast<int>(span.end);
        // The loop carries on after a failure, so the remaining axes still get their bounds and
        // extents.
        if (span.count < 1) {
            LOGE("StrideSliceV2Layer param is invalid\n");
            SetStatus(status, KRNERR_PARAM_ERR, "StrideSliceV2Layer param is invalid");
        }
        result[axis] = static_cast<int>(span.count);
    }
    return result;
}

SliceSpan DimsFunctionUtils::SliceAxis(int64_t extent, int64_t begin, int64_t end, int64_t stride) {
    SliceSpan span;
    // An axis of no element (or of a negative extent, which no blob has)
    // holds no position.
    if (stride == 0 || extent < 1) {
        return span;
    }
    // Counted from the end once: a bound still before the axis is clamped,
    // not wrapped again. A negative stride's bounds stop at -1, the place
    // before index 0, so that a span down through index 0 keeps it.
    begin = begin < 0 ? begin + extent : begin;
    end = end < 0 ? end + extent : end;
    const int64_t low = stride > 0 ? 0 : -1;
    const int64_t high = stride > 0 ? extent : extent - 1;
    // std::clamp requires low <= high, which the early return for extents below 1 guarantees.
    span.begin = std::clamp(begin, low, high);
    span.end = std::clamp(end, low, high);
    // The span's length over the step, rounded up; a span running against
    // the step, or of no length, holds no position.
    if (stride > 0 && span.end > span.begin) {
        // Extent 10, begin -3, end 100, stride 2: the bounds become 7 and 10, and (10 - 7 - 1) / 2
        // + 1 gives 2, the positions 7 and 9.
        span.count = (span.end - span.begin - 1) / stride + 1;
    } else if (stride < 0 && span.begin > span.end) {
        // Extent 5, begin -1, end -6, stride -2: the bounds become 4 and -1, and (4 + 1 - 1) / 2 +
        // 1 gives 3, the positions 4, 2 and 0.
        span.count = (span.begin - span.end - 1) / -stride + 1;
    }
    return span;
}

DimsVector DimsFunctionUtils::Pad(DimsVector index, const DimsVector& input_dims, const DimsVector& pads, int type,
                                  Status* status) {
    const size_t rank = input_dims.size();
    if (type != 0 && type != 1) {
        SetStatus(status, KRNERR_PARAM_ERR, "PadV2 type is not supported");
        // On bad parameters the index keeps its length but is all zeros, so the status is what
        // tells it from a real mapping to the origin.
        std::fill(index.begin(), index.end(), 0);
        return index;
    }
    if (index.size() < rank || pads.size() < rank) {
        SetStatus(status, KRNERR_PARAM_ERR, "PadV2 param is invalid");
        std::fill(index.begin(), index.end(), 0);
        return index;
    }
    for (size_t i = 0; i < rank; ++i) {
        const int o = index[i];
        const int p = pads[i];
        const int d = input_dims[i];
        // Constant padding subtracts the lead and may leave the input, below 0 or at d and beyond.
        // Reflection takes this branch only for positions over the input itself.
        if (type == 0 || (o >= p && o < p + d)) {
            index[i] = o - p;
        } else if (o < p) {
            // Mirrors around the first element without repeating it: with p = 2, outputs 0 and 1
            // read inputs 2 and 1. The result stays inside the input only while the pad is smaller
            // than d.
            index[i] = p - o;
        } else {
            // Mirrors around the last element: with p = 2 and d = 4, output 6 is the first past
            // the input and reads 2 - 6 + 8 - 2 = 2, the neighbour of last index 3.
            index[i] = (p - o) + 2 * d - 2;
        }
    }
    std::fill(index.begin() + rank, index.end(), 0);
    return index;
}

// Dims {3, 4} with repeats {2, 1, 3} start from the repeats, the longer list. The last two entries
// become 3 * 1 and 4 * 3, giving {2, 3, 12}.
DimsVector DimsFunctionUtils::Tile(const DimsVector& input_dims, const DimsVector& repeats) {
    const bool dims_longer = input_dims.size() >= repeats.size();
    DimsVector result = dims_longer ? input_dims : repeats;
    const size_t common = std::min(input_dims.size(), repeats.size());
    const size_t dims_offset = input_dims.size() - common;
    const size_t reps_offset = repeats.size() - common;
    const size_t result_start = result.size() - common;
    for (size_t k = 0; k < common; ++k) {
        // Formed in 64 bits and narrowed like Count: defined whatever the model holds.
        const int64_t product = static_cast<int64_t>(input_dims[dims_offset + k]) * repeats[reps_offset + k];
        result[result_start + k] = static_cast<int>(product);
    }
    return result;
}

bool DimsFunctionUtils::IsInBox(const DimsVector& index, const DimsVector& box) {
    if (index.size() > box.size()) {
        return false;
    }
    for (size_t i = 0; i < index.size(); ++i) {
        if (index[i] < 0 || index[i] >= box[i]) {
            return false;
        }
    }
    return true;
}

// In shape {2, 3}, index {0, 2} advanced by 2 makes the last entry 4, which leaves 1 and carries
// 1, giving {1, 1}. The loop stops as soon as nothing is carried.
DimsVector DimsFunctionUtils::IncreaseIndex(DimsVector index, const DimsVector& shape, int step) {
    const int n = static_cast<int>(std::min(index.size(), shape.size()));
    int64_t carry = step;
    for (int i = n - 1; i >= 0 && carry != 0; --i) {
        int64_t value = index[i] + carry;
        carry = 0;
        const int size = shape[i];
        // Division in place of repeated subtraction: same result, any step.
        if (size > 0 && value >= size) {
            carry = value / size;
            value %= size;
        }
        index[i] = static_cast<int>(value);
    }
    return index;
}

DimsVector DimsFunctionUtils::ModIndex(DimsVector index, const DimsVector& shape) {
    const size_t n = std::min(index.size(), shape.size());
    for (size_t i = 0; i < n; ++i) {
        // 64-bit remainder: INT_MIN % -1 is undefined in int.
        index[i] = shape[i] == 0 ? 0 : static_cast<int>(static_cast<int64_t>(index[i]) % shape[i]);
    }
    return index;
}

// Shape {2, 3, 4} gives {12, 4, 1}; the last entry is 1 because Count over an empty range is 1.
DimsVector DimsFunctionUtils::StrideOfShape(const DimsVector& shape) {
    DimsVector strides(shape.size());
    for (size_t i = 0; i < shape.size(); ++i) {
        strides[i] = DimsVectorUtils::Count(shape, static_cast<int>(i) + 1);
    }
    return strides;
}

DimsVector DimsFunctionUtils::GetDimsStep(const DimsVector& shape) {
    return StrideOfShape(shape);
}

int DimsFunctionUtils::GetDim(const DimsVector& dims, int i) {
    return (i >= 0 && i < static_cast<int>(dims.size())) ? dims[i] : 1;
}

// The result is at least 1, even when a dim is 0 or the product narrowed by Count comes out
// negative.
int DimsFunctionUtils::GetDimProduct(const DimsVector& dims, int start_index, int end_index) {
    const int product = DimsVectorUtils::Count(dims, start_index, end_index);
    return product > 0 ? product : 1;
}

}  // namespace krni
