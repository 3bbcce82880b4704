// The reference's rules of the index family: Gather, GatherND, the Scatter
// kinds, Tile, Expand, Pad and PadV2, TopK, ArgMaxOrMin, OneHot, Range and
// ConstantOfShape. A record value a kind may take from an input (a shape,
// repeats, pads, k, a depth and values, bounds) is read from that input's
// values, whatever computes them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <utility>

#include "krn/interpreter/layer_param/arg_max_or_min_layer_param.h"
#include "krn/interpreter/layer_param/const_layer_param.h"
#include "krn/interpreter/layer_param/expand_layer_param.h"
#include "krn/interpreter/layer_param/gather_layer_param.h"
#include "krn/interpreter/layer_param/onehot_layer_param.h"
#include "krn/interpreter/layer_param/pad_layer_param.h"
#include "krn/interpreter/layer_param/scatter_layer_param.h"
#include "krn/interpreter/layer_param/tile_layer_param.h"
#include "krn/interpreter/layer_param/topk_layer_param.h"
#include "support/reference_rules.h"

namespace nimbo_test {

namespace {

using krni::DimsVector;

bool IsInt32(krni::DataType type) { return type == krni::DATA_TYPE_INT32; }

// An index along an extent: a negative one counts from the end; false
// outside [-extent, extent).
bool IndexInto(int64_t value, int64_t extent, int64_t* index) {
    if (value < -extent || value >= extent) return false;
    *index = value < 0 ? value + extent : value;
    return true;
}

// A stored buffer of the record as a tensor; false when it holds no value or
// a type not covered.
bool StoredTensor(const krni::RawBuffer& buffer, RefTensor* tensor) {
    return buffer.GetDataCount() > 0 && TensorOf(buffer, tensor);
}

// Dims of whole, non-negative extents whose count fits int32.
bool DimsOf(const std::vector<int64_t>& values, DimsVector* dims) {
    dims->clear();
    for (int64_t v : values) {
        if (v < 0 || v > std::numeric_limits<int32_t>::max()) return false;
        dims->push_back(static_cast<int>(v));
    }
    return CountOf(*dims) >= 0;
}

// Outputs past this many elements are not judged: the generator's values
// may ask for dims no test should hold in double.
constexpr int64_t kLargestJudged = int64_t(1) << 22;

bool TooLarge(const DimsVector& dims) { return CountOf(dims) > kLargestJudged; }

RuleResult NotJudged(const DimsVector& dims) { return Uncovered("an output " + DimsText(dims) + " too large to judge"); }

// ---- Gather and GatherND

// The data's slices along the axis at each index: the output's dims are the
// data's before the axis, the indices' dims, then the data's after it. The
// data and the indices each come from the record or an input (the data input
// 0, the indices the last input); a negative index counts from the end.
RuleResult Gather(const RuleCall& call) {
    const auto* param = ParamOf<krni::GatherLayerParam>(call);
    if (!param) return Uncovered("a record of another class");
    const auto* stored = ResourceOf<krni::GatherLayerResource>(call);
    if ((param->data_in_resource || param->indices_in_resource) && !stored) return NoValue("no stored data or indices");
    RefTensor data, indices;
    if (param->data_in_resource) {
        if (!StoredTensor(stored->data, &data)) return Uncovered("stored data of a type not covered, or none");
    } else {
        if (call.inputs.empty()) return NoValue("no data input");
        data = call.inputs[0];
    }
    if (param->indices_in_resource) {
        if (!StoredTensor(stored->indices, &indices)) return Uncovered("stored indices of a type not covered, or none");
        if (stored->indices.GetBufferDims().empty() && indices.values.size() != 1) {
            return Uncovered("stored indices without dims");
        }
    } else {
        if (call.inputs.size() < (param->data_in_resource ? 1u : 2u)) return NoValue("no indices input");
        indices = call.inputs.back();
    }
    std::vector<int64_t> at;
    if (!WholeNumbers(indices, &at)) return NoValue("indices of other than whole numbers");
    int axis = 0;
    if (!NormalisedAxis(param->axis, static_cast<int>(data.dims.size()), &axis)) {
        return NoValue("axis " + std::to_string(param->axis) + " outside " + DimsText(data.dims));
    }
    const int64_t extent = data.dims[static_cast<size_t>(axis)];
    const DimsVector before(data.dims.begin(), data.dims.begin() + axis);
    const DimsVector after(data.dims.begin() + axis + 1, data.dims.end());
    const int64_t inner = CountOf(after);
    DimsVector dims = before;
    dims.insert(dims.end(), indices.dims.begin(), indices.dims.end());
    dims.insert(dims.end(), after.begin(), after.end());
    if (CountOf(dims) < 0) return NoValue("an output past int32's count");
    if (TooLarge(dims)) return NotJudged(dims);
    const int64_t k = static_cast<int64_t>(at.size());
    std::vector<int64_t> rows(at.size());
    for (size_t j = 0; j < at.size(); ++j) {
        if (!IndexInto(at[j], extent, &rows[j])) {
            return NoValue("index " + std::to_string(at[j]) + " outside an extent " + std::to_string(extent));
        }
    }
    // Element (n, j, i) of the output is (n, index j, i) of the data.
    return Gives(Moved({&data}, data.type, dims, [&](size_t o) {
        const int64_t i = static_cast<int64_t>(o) % inner, j = static_cast<int64_t>(o) / inner % k;
        const int64_t n = static_cast<int64_t>(o) / inner / k;
        return Source{0, (n * extent + rows[static_cast<size_t>(j)]) * inner + i};
    }));
}

// Each tuple of the indices' last dim (m entries) addresses the first m dims
// of the data and takes the slice of the dims after them: the output's dims
// are the indices' but the last, then the data's from m on. A negative entry
// counts from the end of its dim.
RuleResult GatherND(const RuleCall& call) {
    const auto* param = ParamOf<krni::GatherNDLayerParam>(call);
    if (!param) return Uncovered("a record of another class");
    if (param->batch_dims != 0) return Uncovered("batch_dims other than 0");
    if (call.inputs.size() < 2) return NoValue("fewer than two inputs");
    const RefTensor& data = call.inputs[0];
    const RefTensor& indices = call.inputs.back();
    std::vector<int64_t> at;
    if (!WholeNumbers(indices, &at)) return NoValue("indices of other than whole numbers");
    if (indices.dims.empty()) return NoValue("indices of no dims");
    const size_t m = static_cast<size_t>(indices.dims.back());
    if (m > data.dims.size() || m == 0) {
        return NoValue("tuples of " + std::to_string(m) + " entries into " + DimsText(data.dims));
    }
    DimsVector dims(indices.dims.begin(), indices.dims.end() - 1);
    const DimsVector slice_dims(data.dims.begin() + static_cast<std::ptrdiff_t>(m), data.dims.end());
    dims.insert(dims.end(), slice_dims.begin(), slice_dims.end());
    const int64_t slice = CountOf(slice_dims);
    const std::vector<int64_t> strides = StridesOf(data.dims);
    const int64_t tuples = static_cast<int64_t>(at.size() / m);
    std::vector<int64_t> offsets(static_cast<size_t>(tuples));
    for (int64_t t = 0; t < tuples; ++t) {
        for (size_t j = 0; j < m; ++j) {
            int64_t index = 0;
            const int64_t v = at[static_cast<size_t>(t) * m + j];
            if (!IndexInto(v, data.dims[j], &index)) {
                return NoValue("index " + std::to_string(v) + " outside an extent " + std::to_string(data.dims[j]));
            }
            offsets[static_cast<size_t>(t)] += index * strides[j];
        }
    }
    return Gives(Moved({&data}, data.type, dims, [&](size_t o) {
        const int64_t t = static_cast<int64_t>(o) / slice, i = static_cast<int64_t>(o) % slice;
        return Source{0, offsets[static_cast<size_t>(t)] + i};
    }));
}

// ---- the Scatter kinds

// The data, its indices and its updates: with three inputs, inputs 1 and 2;
// with fewer, the record's indices and input 1.
bool ScatterOperands(const RuleCall& call, RefTensor* indices, const RefTensor** updates, RuleResult* why) {
    if (call.inputs.size() >= 3) {
        *indices = call.inputs[1];
        *updates = &call.inputs[2];
        return true;
    }
    const krni::RawBuffer* stored = nullptr;
    if (const auto* scatter = ResourceOf<krni::ScatterLayerResource>(call)) stored = &scatter->indices;
    if (const auto* nd = ResourceOf<krni::ScatterNDLayerResource>(call)) stored = &nd->indices;
    if (!stored || call.inputs.size() != 2) {
        *why = NoValue("no indices: fewer than three inputs and none stored");
        return false;
    }
    if (!StoredTensor(*stored, indices)) {
        *why = Uncovered("stored indices of a type not covered, or none");
        return false;
    }
    *updates = &call.inputs[1];
    return true;
}

// A copy of the data, with update j written at the position of update j in
// the updates but along the axis, where its index says (a negative index
// counts from the end); the indices and updates have the same dims, of the
// data's rank, each extent within the data's. A later update at a position
// replaces an earlier one, or is added to it when `add`.
RuleResult ScatterAlongAxis(const RuleCall& call, int axis_field, bool add) {
    if (call.inputs.empty()) return NoValue("no data input");
    const RefTensor& data = call.inputs[0];
    RefTensor indices;
    const RefTensor* updates = nullptr;
    RuleResult why;
    if (!ScatterOperands(call, &indices, &updates, &why)) return why;
    const int rank = static_cast<int>(data.dims.size());
    int axis = 0;
    if (!NormalisedAxis(axis_field, rank, &axis)) {
        return NoValue("axis " + std::to_string(axis_field) + " outside " + DimsText(data.dims));
    }
    if (indices.dims != updates->dims) {
        return NoValue("indices " + DimsText(indices.dims) + " and updates " + DimsText(updates->dims));
    }
    if (static_cast<int>(indices.dims.size()) != rank) {
        return NoValue("indices " + DimsText(indices.dims) + " of another rank than " + DimsText(data.dims));
    }
    for (int d = 0; d < rank; ++d) {
        if (d != axis && indices.dims[static_cast<size_t>(d)] > data.dims[static_cast<size_t>(d)]) {
            return NoValue("indices " + DimsText(indices.dims) + " past " + DimsText(data.dims));
        }
    }
    std::vector<int64_t> at;
    if (!WholeNumbers(indices, &at)) return NoValue("indices of other than whole numbers");
    // Each element a copy of the data's, or of the last update written there.
    std::vector<Source> sources(data.values.size());
    for (size_t o = 0; o < sources.size(); ++o) sources[o] = Source{0, static_cast<int64_t>(o)};
    // Added: the terms of each element, the data's first.
    std::vector<std::vector<Source>> terms(add ? data.values.size() : 0);
    for (size_t o = 0; o < terms.size(); ++o) terms[o].push_back(sources[o]);
    const int64_t extent = data.dims[static_cast<size_t>(axis)];
    for (size_t j = 0; j < at.size(); ++j) {
        int64_t index = 0;
        if (!IndexInto(at[j], extent, &index)) {
            return NoValue("index " + std::to_string(at[j]) + " outside an extent " + std::to_string(extent));
        }
        std::vector<int> position = IndexOf(indices.dims, static_cast<int64_t>(j));
        position[static_cast<size_t>(axis)] = static_cast<int>(index);
        const size_t o = static_cast<size_t>(OffsetOf(data.dims, position));
        sources[o] = Source{1, static_cast<int64_t>(j)};
        if (add) terms[o].push_back(sources[o]);
    }
    const std::vector<const RefTensor*> from = {&data, updates};
    RefTensor y = Moved(from, data.type, data.dims, [&](size_t o) { return sources[o]; });
    if (!add) return Gives(y);
    // A sum of its terms, which rounds as a reduction's.
    const bool rounds = data.type == krni::DATA_TYPE_FLOAT || data.type == krni::DATA_TYPE_HALF;
    if (rounds) y.spread.assign(y.values.size(), 0.0);
    for (size_t o = 0; o < terms.size(); ++o) {
        std::vector<double> values, spreads;
        for (const Source& term : terms[o]) {
            values.push_back(from[term.input]->values[static_cast<size_t>(term.element)]);
            spreads.push_back(SpreadAt(*from[term.input], static_cast<size_t>(term.element)));
        }
        double sum = 0;
        for (double v : values) sum += v;
        y.values[o] = sum;
        if (rounds) y.spread[o] = values.size() > 1 ? ReducedSpread(krni::LAYER_REDUCE_SUM, values, spreads, sum) : spreads[0];
    }
    return Gives(y);
}

RuleResult Scatter(const RuleCall& call) {
    const auto* param = ParamOf<krni::ScatterLayerParam>(call);
    if (!param) return Uncovered("a record of another class");
    return ScatterAlongAxis(call, param->axis, false);
}

// op 0 replaces, any other adds.
RuleResult ScatterElements(const RuleCall& call) {
    const auto* param = ParamOf<krni::ScatterElementsLayerParam>(call);
    if (!param) return Uncovered("a record of another class");
    if (call.inputs.size() < 3) return NoValue("fewer than three inputs");
    return ScatterAlongAxis(call, param->axis, param->op != 0);
}

// A copy of the data with a slice replaced at each tuple of the indices'
// last dim (k entries addressing the data's first k dims): the updates hold
// the indices' dims but the last, then a slice's count of the data's dims
// from k on (in any dims of that count, taken in order). A negative
// entry counts from the end of its dim; a later tuple replaces an earlier one.
RuleResult ScatterND(const RuleCall& call) {
    if (call.inputs.empty()) return NoValue("no data input");
    const RefTensor& data = call.inputs[0];
    RefTensor indices;
    const RefTensor* updates = nullptr;
    RuleResult why;
    if (!ScatterOperands(call, &indices, &updates, &why)) return why;
    if (indices.dims.empty()) return NoValue("indices of no dims");
    const size_t k = static_cast<size_t>(indices.dims.back());
    if (k == 0 || k > data.dims.size()) return NoValue("tuples of " + std::to_string(k) + " into " + DimsText(data.dims));
    // The updates lead with the indices' dims but the last; past them they
    // hold one slice's count, whatever their dims, copied in order.
    const DimsVector tuples_dims(indices.dims.begin(), indices.dims.end() - 1);
    const DimsVector slice_dims(data.dims.begin() + static_cast<std::ptrdiff_t>(k), data.dims.end());
    const size_t lead = tuples_dims.size();
    if (updates->dims.size() < lead || !std::equal(tuples_dims.begin(), tuples_dims.end(), updates->dims.begin()) ||
        CountOf(DimsVector(updates->dims.begin() + static_cast<std::ptrdiff_t>(lead), updates->dims.end())) !=
            CountOf(slice_dims)) {
        return NoValue("updates " + DimsText(updates->dims) + " for tuples " + DimsText(tuples_dims) +
                       " of slices " + DimsText(slice_dims));
    }
    std::vector<int64_t> at;
    if (!WholeNumbers(indices, &at)) return NoValue("indices of other than whole numbers");
    const std::vector<int64_t> strides = StridesOf(data.dims);
    const int64_t slice = CountOf(DimsVector(data.dims.begin() + static_cast<std::ptrdiff_t>(k), data.dims.end()));
    std::vector<Source> sources(data.values.size());
    for (size_t o = 0; o < sources.size(); ++o) sources[o] = Source{0, static_cast<int64_t>(o)};
    for (size_t t = 0; t < at.size() / k; ++t) {
        int64_t offset = 0;
        for (size_t j = 0; j < k; ++j) {
            int64_t index = 0;
            if (!IndexInto(at[t * k + j], data.dims[j], &index)) {
                return NoValue("index " + std::to_string(at[t * k + j]) + " outside an extent " +
                               std::to_string(data.dims[j]));
            }
            offset += index * strides[j];
        }
        for (int64_t i = 0; i < slice; ++i) {
            sources[static_cast<size_t>(offset + i)] = Source{1, static_cast<int64_t>(t) * slice + i};
        }
    }
    return Gives(Moved({&data, updates}, data.type, data.dims, [&](size_t o) { return sources[o]; }));
}

// ---- Tile and Expand

// Whole-number values of a record value's input (a shape, repeats, pads).
bool ListInput(const RuleCall& call, size_t index, std::vector<int64_t>* values) {
    return index < call.inputs.size() && WholeNumbers(call.inputs[index], values);
}

// The output element at each index takes the input's at that index modulo
// each of the input's extents (the input's dims led by 1s to the output's
// rank).
RefTensor Broadcast(const RefTensor& x, const DimsVector& dims) {
    DimsVector in(dims.size() - x.dims.size(), 1);
    in.insert(in.end(), x.dims.begin(), x.dims.end());
    return Moved({&x}, x.type, dims, [&](size_t o) {
        std::vector<int> at = IndexOf(dims, static_cast<int64_t>(o));
        for (size_t i = 0; i < at.size(); ++i) at[i] %= in[i];
        return Source{0, OffsetOf(in, at)};
    });
}

// The input repeated along each dim: the repeats (input 1, else the
// record's) and the dims aligned at their last entries, each aligned dim
// times its repeat; the longer list's leading entries stand.
RuleResult Tile(const RuleCall& call) {
    const auto* param = ParamOf<krni::TileLayerParam>(call);
    if (!param) return Uncovered("a record of another class");
    if (call.inputs.empty()) return NoValue("no input");
    const RefTensor& x = call.inputs[0];
    std::vector<int64_t> reps(param->reps.begin(), param->reps.end());
    if (call.inputs.size() > 1 && !ListInput(call, 1, &reps)) return NoValue("repeats of other than whole numbers");
    const size_t rank = std::max(x.dims.size(), reps.size());
    std::vector<int64_t> dims(rank, 1);
    for (size_t i = 0; i < rank; ++i) {
        const size_t from_end = rank - 1 - i;
        const int64_t d = from_end < x.dims.size() ? x.dims[x.dims.size() - 1 - from_end] : 1;
        const int64_t r = from_end < reps.size() ? reps[reps.size() - 1 - from_end] : 1;
        // A repeat below 0 of an extent of 0 leaves 0: only a negative
        // extent is refused, as every layer's output is.
        dims[i] = d * r;
        if (dims[i] < 0) return NoValue("a repeat of " + std::to_string(r) + " of an extent of " + std::to_string(d));
    }
    DimsVector out;
    if (!DimsOf(dims, &out)) return NoValue("an output past int32's count");
    if (TooLarge(out)) return NotJudged(out);
    if (CountOf(out) > 0 && CountOf(x.dims) == 0) return NoValue("an empty input repeated");
    return Gives(Broadcast(x, out));
}

// The input broadcast to the shape (input 1, else the record's): the longer
// of the dims and the shape, aligned at their last entries, where that
// holds 1 (or -1) taking the other's extent, and standing otherwise, even
// where the other differs and is no 1. The input is then read at each
// output index modulo its extents; an extent of the input that is neither 1
// nor its output's gives no value.
RuleResult Expand(const RuleCall& call) {
    const auto* param = ParamOf<krni::ExpandLayerParam>(call);
    if (!param) return Uncovered("a record of another class");
    if (call.inputs.empty()) return NoValue("no input");
    const RefTensor& x = call.inputs[0];
    std::vector<int64_t> shape(param->shape.begin(), param->shape.end());
    if (call.inputs.size() > 1 && !ListInput(call, 1, &shape)) return NoValue("a shape of other than whole numbers");
    std::vector<int64_t> in(x.dims.begin(), x.dims.end());
    const bool input_longer = in.size() >= shape.size();
    std::vector<int64_t> dims = input_longer ? in : shape;
    const std::vector<int64_t>& shorter = input_longer ? shape : in;
    const size_t lead = dims.size() - shorter.size();
    for (size_t i = 0; i < shorter.size(); ++i) {
        int64_t& d = dims[lead + i];
        if (d == 1 || d == -1) d = std::max(d, shorter[i]);
    }
    DimsVector out;
    if (!DimsOf(dims, &out)) return NoValue("a shape " + DimsText(param->shape) + " of negative extents");
    if (TooLarge(out)) return NotJudged(out);
    const size_t x_lead = out.size() - x.dims.size();
    for (size_t i = 0; i < x.dims.size(); ++i) {
        if (x.dims[i] != 1 && x.dims[i] != out[x_lead + i]) {
            return NoValue(DimsText(x.dims) + " does not expand to " + DimsText(out));
        }
    }
    return Gives(Broadcast(x, out));
}

// ---- Pad and PadV2

// Where output position `out` of a padded dim (begin pad b, input extent d)
// reads: constant mode an index outside [0, d) for the fill, reflect mode
// the position mirrored at the edges (the edge itself not repeated), edge
// mode the nearest edge. False where a mirror passes the far edge.
bool PaddedSource(int64_t out, int64_t b, int64_t d, int mode, int64_t* source) {
    int64_t s = out - b;
    if (mode == 1) {
        if (s < 0) s = -s;
        if (s >= d) s = 2 * (d - 1) - s;
        if (s < 0 || s >= d) return false;
    } else if (mode == 2) {
        s = std::min(std::max<int64_t>(s, 0), d - 1);
    }
    *source = s;
    return true;
}

// The input padded by begins and ends per dim in a mode; constant mode
// fills with the value (held to whole numbers of the type's range for int32
// and int64 data, truncated) and crops where a pad is negative.
RuleResult Padded(const RefTensor& x, const std::vector<int64_t>& begins, const std::vector<int64_t>& ends, int mode,
                  double value) {
    std::vector<int64_t> dims(x.dims.begin(), x.dims.end());
    for (size_t i = 0; i < dims.size(); ++i) {
        if (mode != 0 && (begins[i] < 0 || ends[i] < 0)) return NoValue("a negative pad in a mirror or edge mode");
        if (mode != 0 && (begins[i] > 0 || ends[i] > 0) && x.dims[i] == 0) return NoValue("a mirror of an empty dim");
        if (mode == 1 && (begins[i] >= x.dims[i] && begins[i] > 0)) return NoValue("a mirror past the extent");
        if (mode == 1 && (ends[i] >= x.dims[i] && ends[i] > 0)) return NoValue("a mirror past the extent");
        dims[i] += begins[i] + ends[i];
    }
    DimsVector out;
    if (!DimsOf(dims, &out)) return NoValue("pads that leave a negative extent or pass int32's count");
    if (TooLarge(out)) return NotJudged(out);
    const bool whole = IsInt32(x.type) || x.type == krni::DATA_TYPE_INT64;
    const double fill = whole ? Saturated(x.type, value) : value;
    std::vector<Source> sources(static_cast<size_t>(CountOf(out)));
    for (size_t o = 0; o < sources.size(); ++o) {
        std::vector<int> at = IndexOf(out, static_cast<int64_t>(o));
        bool inside = true;
        for (size_t i = 0; i < at.size() && inside; ++i) {
            int64_t source = 0;
            if (!PaddedSource(at[i], begins[i], x.dims[i], mode, &source)) return NoValue("a mirror past the extent");
            inside = source >= 0 && source < x.dims[i];
            at[i] = static_cast<int>(source);
        }
        if (inside) sources[o] = Source{0, OffsetOf(x.dims, at)};
    }
    return Gives(Moved({&x}, x.type, out, [&](size_t o) { return sources[o]; }, fill));
}

// Four dims (N, C, H, W) padded in C, H and W by pads (w begin, w end, h
// begin, h end, c begin, c end): constant, reflect or edge; the batch is
// never padded, and the mirror and edge modes pad no channels.
RuleResult Pad(const RuleCall& call) {
    const auto* param = ParamOf<krni::PadLayerParam>(call);
    if (!param) return Uncovered("a record of another class");
    if (call.inputs.empty()) return NoValue("no input");
    const RefTensor& x = call.inputs[0];
    if (x.dims.size() != 4) return NoValue("a Pad of other than four dims");
    if (param->pads.size() < 6) return NoValue("fewer than six pads");
    const int mode = param->pad_type;
    if (mode < 0 || mode > 2) return NoValue("mode " + std::to_string(mode));
    const std::vector<int>& p = param->pads;
    if (mode != 0 && (p[4] != 0 || p[5] != 0)) return NoValue("channel pads in a mirror or edge mode");
    return Padded(x, {0, p[4], p[2], p[0]}, {0, p[5], p[3], p[1]}, mode, param->value);
}

// Every dim i below n (the pads' count halved) padded by pads i and n + i;
// the pads from input 1, else the record's. Constant, reflect or edge.
RuleResult PadV2(const RuleCall& call) {
    const auto* param = ParamOf<krni::PadLayerParam>(call);
    if (!param) return Uncovered("a record of another class");
    if (call.inputs.empty()) return NoValue("no input");
    const RefTensor& x = call.inputs[0];
    std::vector<int64_t> pads(param->pads.begin(), param->pads.end());
    if (call.inputs.size() > 1 && !ListInput(call, 1, &pads)) return NoValue("pads of other than whole numbers");
    const int mode = param->pad_type;
    if (mode < 0 || mode > 2) return NoValue("mode " + std::to_string(mode));
    const size_t n = pads.size() / 2;
    if (n > x.dims.size()) return NoValue(std::to_string(pads.size()) + " pads for " + DimsText(x.dims));
    std::vector<int64_t> begins(x.dims.size(), 0), ends(x.dims.size(), 0);
    for (size_t i = 0; i < n; ++i) {
        begins[i] = pads[i];
        ends[i] = pads[n + i];
    }
    return Padded(x, begins, ends, mode, param->value);
}

// ---- TopK and ArgMaxOrMin

// The k largest (smallest) values along the axis and their positions, k from
// input 1 (its first value) else the record, at most the extent. Sorted:
// the strongest first; unsorted: the order of taking them from a heap of the
// kept ones, the weakest first. Which of equal values is kept, and in which
// order equal values stand, the kind leaves open: the kept values are
// determined, and the position of a value equal to another one is left open,
// to be one of the slice's positions holding that value, each taken once.
RuleResult TopK(const RuleCall& call) {
    const auto* param = ParamOf<krni::TopKLayerParam>(call);
    if (!param) return Uncovered("a record of another class");
    if (call.inputs.empty()) return NoValue("no input");
    if (call.outputs != 2) return NoValue(std::to_string(call.outputs) + " outputs where the kind gives two");
    const RefTensor& x = call.inputs[0];
    int64_t k = param->k;
    if (call.inputs.size() > 1) {
        std::vector<int64_t> given;
        if (!ListInput(call, 1, &given) || given.empty()) return NoValue("a k of other than a whole number");
        k = given[0];
    }
    if (k < 1) return NoValue("k " + std::to_string(k));
    int axis = 0;
    if (!NormalisedAxis(param->axis, static_cast<int>(x.dims.size()), &axis)) {
        return NoValue("axis " + std::to_string(param->axis) + " outside " + DimsText(x.dims));
    }
    const AlongAxis along = AlongAxisOf(x.dims, axis);
    const int64_t kept = std::min(k, along.extent);
    DimsVector dims = x.dims;
    dims[static_cast<size_t>(axis)] = static_cast<int>(kept);
    RefTensor values = Filled(x.type, dims), positions = Filled(krni::DATA_TYPE_INT32, dims);
    // The t-th strongest value of a slice moves by at most the most any value
    // of the slice moves.
    if (!x.spread.empty()) values.spread.assign(values.values.size(), 0.0);
    const bool largest = param->largest != 0;
    const auto stronger = [largest](double a, double b) { return largest ? a > b : a < b; };
    for (int64_t o = 0; o < along.outer; ++o) {
        for (int64_t i = 0; i < along.inner; ++i) {
            std::vector<std::pair<double, int64_t>> slice;
            double moved = 0.0;
            for (int64_t c = 0; c < along.extent; ++c) {
                const double v = x.values[static_cast<size_t>(along.At(o, c, i))];
                if (std::isnan(v)) return Uncovered("a NaN among the values, which orders nowhere");
                slice.push_back({v, c});
                moved = std::max(moved, SpreadAt(x, static_cast<size_t>(along.At(o, c, i))));
            }
            std::sort(slice.begin(), slice.end(),
                      [&](const std::pair<double, int64_t>& a, const std::pair<double, int64_t>& b) {
                          return stronger(a.first, b.first);
                      });
            // Of each kept value equal to another: where it stands in the
            // output, and every position holding it in the slice.
            std::map<double, RefTensor::Draw> ties;
            for (int64_t t = 0; t < kept; ++t) {
                const size_t from = static_cast<size_t>(param->sorted != 0 ? t : kept - 1 - t);
                const size_t at = static_cast<size_t>((o * kept + t) * along.inner + i);
                values.values[at] = slice[from].first;
                if (!values.spread.empty()) values.spread[at] = moved;
                positions.values[at] = static_cast<double>(slice[from].second);
                const bool tied = (from > 0 && slice[from - 1].first == slice[from].first) ||
                                  (from + 1 < slice.size() && slice[from + 1].first == slice[from].first);
                if (tied) ties[slice[from].first].elements.push_back(at);
            }
            for (auto& tie : ties) {
                for (int64_t c = 0; c < along.extent; ++c) {
                    if (x.values[static_cast<size_t>(along.At(o, c, i))] == tie.first) {
                        tie.second.values.push_back(static_cast<double>(c));
                    }
                }
                LeaveOpenAmong(&positions, std::move(tie.second));
            }
        }
    }
    return Gives(std::vector<RefTensor>{values, positions});
}

// The position of the largest (mode non-zero) or smallest (mode 0) value
// along the axis, as int32: the first of equal values, and a NaN kept only
// at position 0, since it compares false both ways. keep_dims keeps the axis
// as 1, else drops it.
RuleResult ArgMaxOrMin(const RuleCall& call) {
    const auto* param = ParamOf<krni::ArgMaxOrMinLayerParam>(call);
    if (!param) return Uncovered("a record of another class");
    if (call.inputs.empty()) return NoValue("no input");
    const RefTensor& x = call.inputs[0];
    int axis = 0;
    if (!NormalisedAxis(param->axis, static_cast<int>(x.dims.size()), &axis)) {
        return NoValue("axis " + std::to_string(param->axis) + " outside " + DimsText(x.dims));
    }
    const AlongAxis along = AlongAxisOf(x.dims, axis);
    if (along.extent == 0) return NoValue("an arg over no values");
    DimsVector dims = x.dims;
    if (param->keep_dims != 0) {
        dims[static_cast<size_t>(axis)] = 1;
    } else {
        dims.erase(dims.begin() + axis);
    }
    RefTensor y = Filled(krni::DATA_TYPE_INT32, dims);
    for (int64_t o = 0; o < along.outer; ++o) {
        for (int64_t i = 0; i < along.inner; ++i) {
            int64_t best = 0;
            for (int64_t c = 1; c < along.extent; ++c) {
                const double v = x.values[static_cast<size_t>(along.At(o, c, i))];
                const double b = x.values[static_cast<size_t>(along.At(o, best, i))];
                if (param->mode == 0 ? b > v : v > b) best = c;
            }
            y.values[static_cast<size_t>(o * along.inner + i)] = static_cast<double>(best);
        }
    }
    return Gives(y);
}

// ---- OneHot, Range and ConstantOfShape

// The indices (input 0) with a new axis of `depth` entries at position axis
// (a negative one counts from the end of the output's dims): `on` where the
// entry is the index, `off` elsewhere. The depth comes from input 1 (its
// first value), the off and on values from input 2 (its first two), else
// from the record. A negative index counts back from the depth; an index
// outside the depth gives a row of `off`. Without values input the output
// is int32, the record's values truncated.
RuleResult OneHot(const RuleCall& call) {
    const auto* param = ParamOf<krni::OneHotLayerParam>(call);
    if (!param) return Uncovered("a record of another class");
    if (call.inputs.empty()) return NoValue("no input");
    const RefTensor& x = call.inputs[0];
    std::vector<int64_t> at;
    if (!WholeNumbers(x, &at)) return NoValue("indices of other than whole numbers");
    int64_t depth = param->depth;
    if (call.inputs.size() > 1) {
        std::vector<int64_t> given;
        if (!ListInput(call, 1, &given) || given.empty()) return NoValue("a depth of other than a whole number");
        depth = given[0];
    }
    double off = param->value_off, on = param->value_on;
    krni::DataType type = krni::DATA_TYPE_INT32;
    if (call.inputs.size() > 2) {
        const RefTensor& pair = call.inputs[2];
        if (pair.values.size() < 2) return NoValue("values of fewer than two elements");
        off = pair.values[0];
        on = pair.values[1];
        type = pair.type;
    }
    if (IsInt32(type)) {
        off = Saturated(type, off);
        on = Saturated(type, on);
    }
    // A depth of 0 gives an empty output: there is no entry to set.
    if (depth < 0) return NoValue("depth " + std::to_string(depth));
    const int rank = static_cast<int>(x.dims.size());
    const int64_t axis = param->axis < 0 ? static_cast<int64_t>(param->axis) + rank + 1 : param->axis;
    if (axis < 0 || axis > rank) return NoValue("axis " + std::to_string(param->axis) + " outside " + DimsText(x.dims));
    std::vector<int64_t> dims(x.dims.begin(), x.dims.end());
    dims.insert(dims.begin() + axis, depth);
    DimsVector out;
    if (!DimsOf(dims, &out)) return NoValue("an output past int32's count");
    if (TooLarge(out)) return NotJudged(out);
    // Each element a copy of the off value (element 0) or the on value (1)
    // of the values input, else of the record's.
    RefTensor record = Filled(type, {2});
    record.values = {off, on};
    const RefTensor& pair = call.inputs.size() > 2 ? call.inputs[2] : record;
    std::vector<Source> sources(static_cast<size_t>(CountOf(out)), Source{0, 0});
    for (size_t j = 0; j < at.size(); ++j) {
        int64_t index = 0;
        if (!IndexInto(at[j], depth, &index)) continue;
        std::vector<int> position = IndexOf(x.dims, static_cast<int64_t>(j));
        position.insert(position.begin() + axis, static_cast<int>(index));
        sources[static_cast<size_t>(OffsetOf(out, position))] = Source{0, 1};
    }
    return Gives(Moved({&pair}, type, out, [&](size_t o) { return sources[o]; }));
}

// start, start + delta, ... while below the limit (above it for a negative
// delta), from the first values of inputs 0, 1 and 2, all float or all
// int32; the output of their type. The count is the quotient rounded up, for
// int32 as for float: every start + i delta short of the limit is in.
RuleResult Range(const RuleCall& call) {
    if (call.inputs.size() != 3) return NoValue("a Range of other than three inputs");
    const krni::DataType type = call.inputs[0].type;
    double bound[3];
    for (size_t i = 0; i < 3; ++i) {
        const RefTensor& input = call.inputs[i];
        if (input.type != type) return NoValue("bounds of mixed types");
        if (input.type != krni::DATA_TYPE_FLOAT && !IsInt32(input.type)) return NoValue("bounds of another type");
        if (input.values.empty()) return NoValue("a bound of no value");
        bound[i] = input.values[0];
    }
    const double start = bound[0], limit = bound[1], delta = bound[2];
    if (delta == 0 || !std::isfinite(start) || !std::isfinite(limit) || !std::isfinite(delta)) {
        return NoValue("a delta of 0, or a bound not finite");
    }
    const double count = std::max(0.0, std::ceil((limit - start) / delta));
    if (count > std::numeric_limits<int32_t>::max()) return NoValue("a range past int32's count");
    if (count > static_cast<double>(kLargestJudged)) return NotJudged({static_cast<int>(count)});
    RefTensor y = Filled(type, {static_cast<int>(count)});
    // Element i reads the start and i deltas, and rounds by their magnitudes.
    if (type == krni::DATA_TYPE_FLOAT) y.spread.resize(y.values.size());
    for (size_t i = 0; i < y.values.size(); ++i) {
        const double steps = static_cast<double>(i);
        y.values[i] = start + steps * delta;
        if (y.spread.empty()) continue;
        y.spread[i] = SpreadAt(call.inputs[0], 0) + Scaled(steps, SpreadAt(call.inputs[2], 0)) +
                      RoundingOf(std::fabs(y.values[i]) + std::fabs(start) + steps * std::fabs(delta));
    }
    return Gives(y);
}

// The record's value (one element, of its type) at the dims input 0
// holds as int32 values.
RuleResult ConstantOfShape(const RuleCall& call) {
    const auto* stored = ResourceOf<krni::ConstantOfShapeLayerResource>(call);
    if (!stored) return NoValue("no stored value");
    RefTensor value;
    if (!StoredTensor(stored->value, &value) || value.values.size() != 1) {
        return NoValue("a stored value of other than one element, or of a type not covered");
    }
    if (call.inputs.empty()) return NoValue("no input");
    const RefTensor& shape = call.inputs[0];
    if (!IsInt32(shape.type)) return NoValue("dims of other than int32");
    std::vector<int64_t> extents;
    DimsVector dims;
    if (!WholeNumbers(shape, &extents) || extents.empty() || !DimsOf(extents, &dims)) {
        return NoValue("dims " + DimsText(shape.dims) + " of no extents, negative ones or past int32's count");
    }
    if (TooLarge(dims)) return NotJudged(dims);
    return Gives(Filled(value.type, dims, value.values[0]));
}

}  // namespace

void AddIndexRules(RuleTable* table) {
    (*table)[krni::LAYER_GATHER] = Gather;
    (*table)[krni::LAYER_GATHERND] = GatherND;
    (*table)[krni::LAYER_SCATTER] = Scatter;
    (*table)[krni::LAYER_SCATTER_ELEMENTS] = ScatterElements;
    (*table)[krni::LAYER_SCATTER_ND] = ScatterND;
    (*table)[krni::LAYER_REPEAT] = Tile;
    (*table)[krni::LAYER_EXPAND] = Expand;
    (*table)[krni::LAYER_PAD] = Pad;
    (*table)[krni::LAYER_PADV2] = PadV2;
    (*table)[krni::LAYER_TOPK] = TopK;
    (*table)[krni::LAYER_ARG_MAX_OR_MIN] = ArgMaxOrMin;
    (*table)[krni::LAYER_ONEHOT] = OneHot;
    (*table)[krni::LAYER_RANGE] = Range;
    (*table)[krni::LAYER_CONSTANT_OF_SHAPE] = ConstantOfShape;
}

}  // namespace nimbo_test
