// The reference's shape rules: kinds that move elements without computing on
// them (Reshape, Flatten, Squeeze, Unsqueeze, Permute, Concat, Split,
// SplitV, StridedSlice, StridedSliceV2) and those that give the dims as
// values (Shape, Size).
#include <algorithm>
#include <climits>
#include <cstdint>
#include <set>

#include "krn/interpreter/layer_param/concat_layer_param.h"
#include "krn/interpreter/layer_param/flatten_layer_param.h"
#include "krn/interpreter/layer_param/permute_layer_param.h"
#include "krn/interpreter/layer_param/reshape_layer_param.h"
#include "krn/interpreter/layer_param/splitv_layer_param.h"
#include "krn/interpreter/layer_param/squeeze_layer_param.h"
#include "krn/interpreter/layer_param/stride_slice_layer_param.h"
#include "krn/interpreter/layer_param/unsqueeze_layer_param.h"
#include "support/reference_rules.h"

namespace nimbo_test {

namespace {

// The input's values at other dims of the same count.
RuleResult Relabelled(const RefTensor& x, const krni::DimsVector& dims) {
    if (CountOf(dims) != CountOf(x.dims)) {
        return NoValue("dims " + DimsText(dims) + " hold another count than " + DimsText(x.dims));
    }
    RefTensor y = x;
    y.dims = dims;
    return Gives(y);
}

// The entries of a shape after `axis` kept dims: 0 copies the input's dim at
// its place, one -1 takes what the count leaves (at least 1), others stand;
// entries from `used` on are 1. The count must stay.
bool ReshapeDims(const krni::DimsVector& in, int axis, const std::vector<int64_t>& shape, size_t used,
                 krni::DimsVector* out, std::string* why) {
    const int64_t count = CountOf(in);
    krni::DimsVector dims(in.begin(), in.begin() + axis);
    int inferred = -1;
    int64_t known = CountOf(dims);
    for (size_t j = 0; j < shape.size(); ++j) {
        int64_t d = j < used ? shape[j] : 1;
        if (d == 0) {
            const size_t from = static_cast<size_t>(axis) + j;
            if (from >= in.size()) {
                *why = "a 0 entry past the input's dims";
                return false;
            }
            d = in[from];
        } else if (d == -1) {
            if (inferred >= 0) {
                *why = "two -1 entries";
                return false;
            }
            inferred = static_cast<int>(dims.size());
            d = 1;
        } else if (d < 0 || d > INT_MAX) {
            *why = "an entry " + std::to_string(d);
            return false;
        }
        dims.push_back(static_cast<int>(d));
        known *= d;
        if (known > INT_MAX) {
            *why = "a shape past int32's count";
            return false;
        }
    }
    if (inferred >= 0) {
        if (known == 0 || count % known != 0) {
            *why = "no extent for the -1 entry";
            return false;
        }
        // The rule infers no extent of 0: an input of no element reshaped
        // with a -1 beside other extents is refused.
        if (count / known < 1) {
            *why = "an extent of 0 for the -1 entry";
            return false;
        }
        dims[static_cast<size_t>(inferred)] = static_cast<int>(count / known);
    }
    if (CountOf(dims) != count) {
        *why = "the shape " + DimsText(dims) + " holds another count than " + DimsText(in);
        return false;
    }
    *out = dims;
    return true;
}

// NCHW values read in NHWC order into dims `to` (up to four dims, absent
// ones 1): element (n, c, h, w) of the output is the one at its NHWC
// position in the input's NHWC order.
RefTensor InNhwcOrder(const RefTensor& x, const krni::DimsVector& to) {
    const auto four = [](const krni::DimsVector& dims) {
        krni::DimsVector d(4, 1);
        for (size_t i = 0; i < dims.size(); ++i) d[i] = dims[i];
        return d;
    };
    const krni::DimsVector a = four(x.dims), b = four(to);
    // The input element at each NHWC position.
    std::vector<int64_t> nhwc(x.values.size());
    for (size_t i = 0; i < x.values.size(); ++i) {
        const std::vector<int> at = IndexOf(a, static_cast<int64_t>(i));
        nhwc[static_cast<size_t>(OffsetOf({a[0], a[2], a[3], a[1]}, {at[0], at[2], at[3], at[1]}))] =
            static_cast<int64_t>(i);
    }
    return Moved({&x}, x.type, to, [&](size_t o) {
        const std::vector<int> at = IndexOf(b, static_cast<int64_t>(o));
        return Source{0, nhwc[static_cast<size_t>(OffsetOf({b[0], b[2], b[3], b[1]}, {at[0], at[2], at[3], at[1]}))]};
    });
}

// The dims before `axis` kept, then the shape (of the record, or input 1's
// values); elements in order, or in NHWC order for reshape_type 1.
RuleResult Reshape(const RuleCall& call) {
    const auto* param = ParamOf<krni::ReshapeLayerParam>(call);
    if (!param) return Uncovered("a record of another class");
    if (call.inputs.empty()) return NoValue("no input");
    const RefTensor& x = call.inputs[0];
    std::vector<int64_t> shape(param->shape.begin(), param->shape.end());
    int64_t used = param->num_axes;
    if (call.inputs.size() > 1) {
        if (!WholeNumbers(call.inputs[1], &shape)) return NoValue("a shape input of other than whole numbers");
        used = static_cast<int64_t>(shape.size());
    }
    if (used == -1) used = static_cast<int64_t>(shape.size());
    if (shape.empty()) return NoValue("no shape");
    // Entry j of the shape applies for j below num_axes: another negative
    // count applies none, and every entry after the kept dims stays 1.
    if (used < 0) used = 0;
    if (used > static_cast<int64_t>(shape.size())) return NoValue("num_axes " + std::to_string(used));
    if (param->axis < 0 || param->axis > static_cast<int>(x.dims.size())) {
        return NoValue("axis " + std::to_string(param->axis) + " outside " + DimsText(x.dims));
    }
    krni::DimsVector dims;
    std::string why;
    if (!ReshapeDims(x.dims, param->axis, shape, static_cast<size_t>(used), &dims, &why)) return NoValue(why);
    if (param->reshape_type == 0) return Relabelled(x, dims);
    if (param->reshape_type != 1) return NoValue("reshape_type " + std::to_string(param->reshape_type));
    if (x.dims.size() > 4 || dims.size() > 4) return Uncovered("an NHWC-order reshape past four dims");
    return Gives(InNhwcOrder(x, dims));
}

// [the count before axis, the count from it]; a negative axis counts from the end.
RuleResult Flatten(const RuleCall& call) {
    const auto* param = ParamOf<krni::FlattenLayerParam>(call);
    if (!param) return Uncovered("a record of another class");
    if (call.inputs.empty()) return NoValue("no input");
    const RefTensor& x = call.inputs[0];
    const int rank = static_cast<int>(x.dims.size());
    int axis = param->axis;
    if (axis < 0) axis += rank;
    if (axis < 0 || axis > rank) return NoValue("axis " + std::to_string(param->axis) + " outside " + DimsText(x.dims));
    const krni::DimsVector before(x.dims.begin(), x.dims.begin() + axis), after(x.dims.begin() + axis, x.dims.end());
    return Relabelled(x, {static_cast<int>(CountOf(before)), static_cast<int>(CountOf(after))});
}

// The axes removed, each counted against the input's rank (from its end
// when negative), each once and of extent 1.
RuleResult Squeeze(const RuleCall& call) {
    const auto* param = ParamOf<krni::SqueezeLayerParam>(call);
    if (!param) return Uncovered("a record of another class");
    if (call.inputs.empty()) return NoValue("no input");
    const RefTensor& x = call.inputs[0];
    if (x.dims.empty()) return NoValue("a squeeze of no dims");
    std::set<int> removed;
    for (int listed : param->axes) {
        int axis = 0;
        if (!NormalisedAxis(listed, static_cast<int>(x.dims.size()), &axis) || x.dims[static_cast<size_t>(axis)] != 1 ||
            !removed.insert(axis).second) {
            return NoValue("axis " + std::to_string(listed) + " of " + DimsText(x.dims) + " is no extent 1, or twice");
        }
    }
    krni::DimsVector dims;
    for (size_t i = 0; i < x.dims.size(); ++i) {
        if (!removed.count(static_cast<int>(i))) dims.push_back(x.dims[i]);
    }
    return Relabelled(x, dims);
}

// A 1 inserted at each axis in turn, a negative one counted from the end of
// the dims so far (-1 appends).
RuleResult Unsqueeze(const RuleCall& call) {
    const auto* param = ParamOf<krni::UnsqueezeLayerParam>(call);
    if (!param) return Uncovered("a record of another class");
    if (call.inputs.empty()) return NoValue("no input");
    const RefTensor& x = call.inputs[0];
    krni::DimsVector dims = x.dims;
    for (int axis : param->axes) {
        const int64_t size = static_cast<int64_t>(dims.size());
        const int64_t at = axis < 0 ? static_cast<int64_t>(axis) + size + 1 : axis;
        if (at < 0 || at > size) return NoValue("axis " + std::to_string(axis) + " outside " + DimsText(dims));
        dims.insert(dims.begin() + at, 1);
    }
    return Relabelled(x, dims);
}

// Output axis i is input axis orders[i]; the axes the orders leave out
// follow in increasing order.
RuleResult Permute(const RuleCall& call) {
    const auto* param = ParamOf<krni::PermuteLayerParam>(call);
    if (!param) return Uncovered("a record of another class");
    if (call.inputs.empty()) return NoValue("no input");
    const RefTensor& x = call.inputs[0];
    const int rank = static_cast<int>(x.dims.size());
    std::vector<int> orders = param->orders;
    for (int axis = 0; axis < rank; ++axis) {
        if (std::find(orders.begin(), orders.end(), axis) == orders.end()) orders.push_back(axis);
    }
    if (static_cast<int>(orders.size()) != rank) return NoValue("orders that are no order of " + DimsText(x.dims));
    krni::DimsVector dims = x.dims;
    for (int i = 0; i < rank; ++i) dims[static_cast<size_t>(i)] = x.dims[static_cast<size_t>(orders[static_cast<size_t>(i)])];
    return Gives(Moved({&x}, x.type, dims, [&](size_t o) {
        const std::vector<int> out = IndexOf(dims, static_cast<int64_t>(o));
        std::vector<int> in(static_cast<size_t>(rank));
        for (int i = 0; i < rank; ++i) in[static_cast<size_t>(orders[static_cast<size_t>(i)])] = out[static_cast<size_t>(i)];
        return Source{0, OffsetOf(x.dims, in)};
    }));
}

// The inputs joined along the axis: the same dims but there. One input is a
// copy, whatever the axis: there is nothing to join.
RuleResult Concat(const RuleCall& call) {
    const auto* param = ParamOf<krni::ConcatLayerParam>(call);
    if (!param) return Uncovered("a record of another class");
    if (call.inputs.empty()) return NoValue("no input");
    const RefTensor& first = call.inputs[0];
    if (call.inputs.size() == 1) return Gives(first);
    int axis = 0;
    if (!NormalisedAxis(param->axis, static_cast<int>(first.dims.size()), &axis)) {
        return NoValue("axis " + std::to_string(param->axis) + " outside " + DimsText(first.dims));
    }
    krni::DimsVector dims = first.dims;
    dims[static_cast<size_t>(axis)] = 0;
    for (const RefTensor& input : call.inputs) {
        krni::DimsVector other = input.dims;
        if (other.size() != dims.size()) return NoValue("inputs of other ranks");
        const int extent = other[static_cast<size_t>(axis)];
        other[static_cast<size_t>(axis)] = dims[static_cast<size_t>(axis)];
        if (other != dims) return NoValue("inputs of other dims than along the axis");
        dims[static_cast<size_t>(axis)] += extent;
    }
    krni::DataType type = first.type;
    for (size_t i = 0; i < call.inputs.size(); ++i) {
        if (!call.constant[i]) {
            type = call.inputs[i].type;
            break;
        }
    }
    const krni::DimsVector outer_dims(dims.begin(), dims.begin() + axis);
    const krni::DimsVector inner_dims(dims.begin() + axis + 1, dims.end());
    const int64_t outer = CountOf(outer_dims), inner = CountOf(inner_dims);
    std::vector<const RefTensor*> from;
    std::vector<Source> sources;
    for (const RefTensor& input : call.inputs) from.push_back(&input);
    for (int64_t n = 0; n < outer; ++n) {
        for (size_t i = 0; i < from.size(); ++i) {
            const int64_t run = from[i]->dims[static_cast<size_t>(axis)] * inner;
            for (int64_t k = 0; k < run; ++k) sources.push_back(Source{i, n * run + k});
        }
    }
    return Gives(Moved(from, type, dims, [&](size_t o) { return sources[o]; }));
}

// Every output a copy of the input.
RuleResult Split(const RuleCall& call) {
    if (call.inputs.empty()) return NoValue("no input");
    return Gives(std::vector<RefTensor>(call.outputs, call.inputs[0]));
}

// The input cut along the axis into the record's slices, or evenly into as
// many as the outputs.
RuleResult SplitV(const RuleCall& call) {
    const auto* param = ParamOf<krni::SplitVLayerParam>(call);
    if (!param) return Uncovered("a record of another class");
    if (call.inputs.empty()) return NoValue("no input");
    const RefTensor& x = call.inputs[0];
    int axis = 0;
    if (!NormalisedAxis(param->axis, static_cast<int>(x.dims.size()), &axis)) {
        return NoValue("axis " + std::to_string(param->axis) + " outside " + DimsText(x.dims));
    }
    const int extent = x.dims[static_cast<size_t>(axis)];
    std::vector<int> slices = param->slices;
    if (slices.empty() || !param->slices_specified) {
        if (call.outputs == 0 || extent % static_cast<int>(call.outputs) != 0) {
            return NoValue("an extent " + std::to_string(extent) + " split evenly into " + std::to_string(call.outputs));
        }
        slices.assign(call.outputs, extent / static_cast<int>(call.outputs));
    }
    int64_t sum = 0;
    for (int s : slices) {
        if (s < 0) return NoValue("a slice of " + std::to_string(s));
        sum += s;
    }
    if (slices.size() != call.outputs || sum != extent) {
        return NoValue("slices that do not cut an extent " + std::to_string(extent) + " into " +
                       std::to_string(call.outputs));
    }
    const int64_t inner = CountOf(krni::DimsVector(x.dims.begin() + axis + 1, x.dims.end()));
    std::vector<RefTensor> outputs;
    int64_t offset = 0;
    for (int s : slices) {
        krni::DimsVector dims = x.dims;
        dims[static_cast<size_t>(axis)] = s;
        // Element o of the piece: block o / (s inner) of it, at its place there.
        const int64_t piece = s * inner;
        outputs.push_back(Moved({&x}, x.type, dims, [&](size_t o) {
            const int64_t n = static_cast<int64_t>(o) / piece, k = static_cast<int64_t>(o) % piece;
            return Source{0, (n * extent + offset) * inner + k};
        }));
        offset += s;
    }
    return Gives(outputs);
}

// One axis of a slice: where it starts, its step and how many elements it takes.
struct Span {
    int64_t begin = 0;
    int64_t stride = 1;
    int64_t count = 0;
};

// The span of begin:end:stride over an extent, bounds already counted from
// the end where negative: clamped to [0, extent] for a positive stride and to
// [-1, extent - 1] for a negative one (-1 lies before index 0, so a bound
// before the axis takes nothing from it), none when it holds no element.
// False for a stride of 0.
bool SpanOf(int64_t begin, int64_t end, int64_t stride, int64_t extent, Span* span) {
    if (stride == 0) return false;
    if (stride > 0) {
        begin = std::min(std::max<int64_t>(begin, 0), extent);
        end = std::min(std::max<int64_t>(end, 0), extent);
        span->count = end > begin ? (end - begin + stride - 1) / stride : 0;
    } else {
        begin = std::min(std::max<int64_t>(begin, -1), extent - 1);
        end = std::min(std::max<int64_t>(end, -1), extent - 1);
        span->count = begin > end ? (begin - end - stride - 1) / -stride : 0;
    }
    span->begin = begin;
    span->stride = stride;
    return true;
}

// The elements of x at the spans of each axis.
RefTensor Sliced(const RefTensor& x, const std::vector<Span>& spans) {
    krni::DimsVector dims;
    for (const Span& span : spans) dims.push_back(static_cast<int>(span.count));
    return Moved({&x}, x.type, dims, [&](size_t o) {
        std::vector<int> at = IndexOf(dims, static_cast<int64_t>(o));
        for (size_t i = 0; i < at.size(); ++i) at[i] = static_cast<int>(spans[i].begin + at[i] * spans[i].stride);
        return Source{0, OffsetOf(x.dims, at)};
    });
}

// One begin, end and stride per dim, innermost first; a negative bound counts
// from the end, an end of 0 is the extent.
RuleResult StridedSlice(const RuleCall& call) {
    const auto* param = ParamOf<krni::StrideSliceLayerParam>(call);
    if (!param) return Uncovered("a record of another class");
    if (call.inputs.size() != 1) return Uncovered("the form with a second input");
    const RefTensor& x = call.inputs[0];
    const size_t rank = x.dims.size();
    if (param->begins.size() != rank || param->ends.size() != rank || param->strides.size() != rank) {
        return NoValue("lists of other lengths than the rank of " + DimsText(x.dims));
    }
    std::vector<Span> spans(rank);
    for (size_t i = 0; i < rank; ++i) {
        const size_t listed = rank - 1 - i;
        const int64_t d = x.dims[i];
        int64_t begin = param->begins[listed], end = param->ends[listed];
        if (begin < 0) begin += d;
        if (end == 0) end = d;
        if (end < 0) end += d;
        if (!SpanOf(begin, end, param->strides[listed], d, &spans[i])) return NoValue("a stride of 0");
    }
    return Gives(Sliced(x, spans));
}

// Begins, ends, axes and strides, one per sliced axis (begins and ends from
// inputs 1 and 2 when given; an axis outside the dims slices nothing); a
// negative axis or bound counts from the end (so an end of the largest int
// lies past the extent, one of the smallest int before index 0). Of an axis
// listed twice the last entry holds: an earlier one is not read at all.
RuleResult StridedSliceV2(const RuleCall& call) {
    const auto* param = ParamOf<krni::StrideSliceV2LayerParam>(call);
    if (!param) return Uncovered("a record of another class");
    if (call.inputs.empty()) return NoValue("no input");
    const RefTensor& x = call.inputs[0];
    std::vector<int64_t> begins(param->begins.begin(), param->begins.end());
    std::vector<int64_t> ends(param->ends.begin(), param->ends.end());
    if (call.inputs.size() > 1 && !WholeNumbers(call.inputs[1], &begins)) return NoValue("begins of other than whole numbers");
    if (call.inputs.size() > 2 && !WholeNumbers(call.inputs[2], &ends)) return NoValue("ends of other than whole numbers");
    const size_t n = param->axes.size();
    if (begins.size() != n || ends.size() != n || param->strides.size() != n) {
        return NoValue("begins, ends, axes and strides of other lengths");
    }
    const int rank = static_cast<int>(x.dims.size());
    // The entry that holds each axis; an axis outside the dims slices
    // nothing: the kind keeps that entry's extent, as it keeps the extents of
    // the axes it does not list.
    std::vector<int64_t> holder(x.dims.size(), -1);
    for (size_t k = 0; k < n; ++k) {
        int axis = 0;
        if (NormalisedAxis(param->axes[k], rank, &axis)) holder[static_cast<size_t>(axis)] = static_cast<int64_t>(k);
    }
    std::vector<Span> spans(x.dims.size());
    for (size_t i = 0; i < x.dims.size(); ++i) {
        const int64_t d = x.dims[i];
        if (holder[i] < 0) {
            spans[i].count = d;
            continue;
        }
        const size_t k = static_cast<size_t>(holder[i]);
        int64_t begin = begins[k], end = ends[k];
        if (begin < 0) begin += d;
        if (end < 0) end += d;
        if (!SpanOf(begin, end, param->strides[k], d, &spans[i])) return NoValue("a stride of 0");
    }
    return Gives(Sliced(x, spans));
}

// The input's dims as int32 values.
RuleResult Shape(const RuleCall& call) {
    if (call.inputs.empty()) return NoValue("no input");
    const krni::DimsVector& dims = call.inputs[0].dims;
    RefTensor y = Filled(krni::DATA_TYPE_INT32, {static_cast<int>(dims.size())});
    for (size_t i = 0; i < dims.size(); ++i) y.values[i] = dims[i];
    return Gives(y);
}

// The input's count as one int32 value.
RuleResult Size(const RuleCall& call) {
    if (call.inputs.empty()) return NoValue("no input");
    return Gives(Filled(krni::DATA_TYPE_INT32, {1}, static_cast<double>(CountOf(call.inputs[0].dims))));
}

}  // namespace

void AddShapeRules(RuleTable* table) {
    (*table)[krni::LAYER_RESHAPE] = Reshape;
    (*table)[krni::LAYER_FLATTEN] = Flatten;
    (*table)[krni::LAYER_SQUEEZE] = Squeeze;
    (*table)[krni::LAYER_UNSQUEEZE] = Unsqueeze;
    (*table)[krni::LAYER_PERMUTE] = Permute;
    (*table)[krni::LAYER_CONCAT] = Concat;
    (*table)[krni::LAYER_SPLITING] = Split;
    (*table)[krni::LAYER_SPLITV] = SplitV;
    (*table)[krni::LAYER_STRIDED_SLICE] = StridedSlice;
    (*table)[krni::LAYER_STRIDED_SLICE_V2] = StridedSliceV2;
    (*table)[krni::LAYER_SHAPE] = Shape;
    (*table)[krni::LAYER_SIZE] = Size;
}

}  // namespace nimbo_test
