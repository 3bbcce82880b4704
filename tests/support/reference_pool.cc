// The reference's rules of the pooling kinds: Pooling (2-D, with its adaptive
// average), Pooling1D and Pooling3D. Each kind settles its output extents and
// begin pads from its record and the input's extents, then every output
// element is the maximum or the average of its window cut at the input's
// border (the padding never takes part).
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/pooling_layer_param.h"
#include "support/reference_rules.h"

namespace nimbo_test {

namespace {

using krni::DimsVector;

// One spatial axis of a pooling: where window o starts is o * stride - begin,
// and it holds `kernel` positions before it is cut at [0, in).
struct WindowAxis {
    int64_t in = 0;
    int64_t kernel = 0;
    int64_t stride = 1;
    int64_t begin = 0;
    int64_t out = 0;
};

// num / den in single precision, rounded up or down, as the kinds' shape
// rules round their quotients.
int64_t SingleQuotient(int64_t num, int64_t den, bool up) {
    const float quotient = static_cast<float>(num) / static_cast<float>(den);
    return static_cast<int64_t>(up ? std::ceil(quotient) : std::floor(quotient));
}

constexpr int64_t kIntLimit = std::numeric_limits<int32_t>::max();

bool InIntRange(int64_t value) { return value >= -kIntLimit - 1 && value <= kIntLimit; }

// Outputs past this many elements are not judged.
constexpr int64_t kLargestPooled = int64_t(1) << 22;

// The axes of an input of 2 + count dims, innermost first (axis i is input
// dim 1 + count - i), with their kernel extents: the declared one, the whole
// extent for 0, the extent of input dim kernel_dim_indices[i] when that is
// not -1. Empty `why` when the record holds what the kind reads.
std::vector<WindowAxis> AxesOf(const krni::PoolingLayerParam& p, const DimsVector& dims, size_t count,
                               std::string* why) {
    std::vector<WindowAxis> axes(count);
    if (dims.size() != 2 + count) {
        *why = "pooling over " + std::to_string(count) + " axes of " + DimsText(dims);
        return axes;
    }
    if (p.kernels_declared.size() < count || p.strides.size() < count || p.kernel_dim_indices.size() < count ||
        p.pads.size() < 2 * count) {
        *why = "a record of too few kernels, strides, kernel dim indices or pads";
        return axes;
    }
    for (size_t i = 0; i < count; ++i) {
        WindowAxis& a = axes[i];
        a.in = dims[1 + count - i];
        a.kernel = p.kernels_declared[i] == 0 ? a.in : p.kernels_declared[i];
        const int index = p.kernel_dim_indices[i];
        if (index < -1 || index >= static_cast<int>(dims.size())) {
            *why = "a kernel dim index " + std::to_string(index) + " outside " + DimsText(dims);
            return axes;
        }
        if (index != -1) a.kernel = dims[static_cast<size_t>(index)];
        a.stride = p.strides[i];
        if (a.stride < 1) {
            *why = "a stride below 1";
            return axes;
        }
        if (a.kernel < 1) {
            *why = "a kernel extent below 1";
            return axes;
        }
    }
    return axes;
}

// Explicit pads (pad_type -1): each axis's extent from its begin pad and the
// padded length `padded` (the begin and end pads the kind adds), rounded by
// ceil_mode; the end pad the last window then needs, and where one comes out
// negative, the extents again with every such end pad 0, which must not
// change. False when they change.
bool ExplicitExtents(std::vector<WindowAxis>* axes, const std::vector<int64_t>& padded, bool up) {
    bool clamped = false;
    std::vector<int64_t> ends(axes->size());
    for (size_t i = 0; i < axes->size(); ++i) {
        WindowAxis& a = (*axes)[i];
        a.out = SingleQuotient(a.in + padded[i] - a.kernel, a.stride, up) + 1;
        ends[i] = (a.out - 1) * a.stride + a.kernel - a.in - a.begin;
        if (ends[i] < 0) {
            ends[i] = 0;
            clamped = true;
        }
    }
    if (!clamped) return true;
    for (size_t i = 0; i < axes->size(); ++i) {
        const WindowAxis& a = (*axes)[i];
        if (SingleQuotient(a.in + a.begin + ends[i] - a.kernel, a.stride, up) + 1 != a.out) return false;
    }
    return true;
}

// The begin pads of pad_type 0 (same) and 1 (valid), `out` set: of the
// total padding the windows need, `front` gives the begin pad.
void ComputedPads(std::vector<WindowAxis>* axes, int64_t (*front)(int64_t total, int64_t stride)) {
    for (WindowAxis& a : *axes) {
        const int64_t total = (a.out - 1) * a.stride + a.kernel - a.in;
        a.begin = front(total, a.stride);
    }
}

// 2-D and 3-D pooling: half the total, truncated toward zero (a negative
// total too).
int64_t HalfFront(int64_t total, int64_t) { return total / 2; }
// 1-D pooling: the total over the stride, rounded up.
int64_t StrideFront(int64_t total, int64_t stride) { return SingleQuotient(total, stride, true); }

// ---- the windows

// Max (pool_type 0) or average (any other) of each window of every plane of
// x, over axes innermost first, into y of the output's dims. Float: a NaN in
// the window gives NaN, the average divides by the positions inside the
// input. Int8: the maximum starts at -127, the average is the integer
// quotient truncated toward zero. A window holding no position gives 0.
// A float element's spread is its window's, as a Reduce kind's of its group.
void PoolWindows(const RefTensor& x, const std::vector<WindowAxis>& axes, int pool_type, RefTensor* y) {
    const size_t count = axes.size();
    const int64_t planes = static_cast<int64_t>(x.dims[0]) * x.dims[1];
    int64_t in_plane = 1, out_plane = 1;
    for (const WindowAxis& a : axes) {
        in_plane *= a.in;
        out_plane *= a.out;
    }
    const bool int8 = x.type == krni::DATA_TYPE_INT8;
    if (!int8) y->spread.assign(y->values.size(), 0.0);
    std::vector<double> window, spreads;
    std::vector<int64_t> at(count), lo(count), hi(count), pos(count);
    for (int64_t plane = 0; plane < planes; ++plane) {
        for (int64_t o = 0; o < out_plane; ++o) {
            // Output coordinates, innermost axis fastest; each axis's window.
            int64_t rest = o, cells = 1;
            for (size_t i = 0; i < count; ++i) {
                const WindowAxis& a = axes[i];
                at[i] = rest % a.out;
                rest /= a.out;
                const int64_t start = at[i] * a.stride - a.begin;
                lo[i] = start < 0 ? 0 : start;
                hi[i] = start + a.kernel < a.in ? start + a.kernel : a.in;
                cells *= hi[i] > lo[i] ? hi[i] - lo[i] : 0;
            }
            double value = 0;
            if (cells > 0) {
                double best = int8 ? -127.0 : -std::numeric_limits<double>::infinity();
                double sum = 0;
                bool nan = false;
                pos = lo;
                window.clear();
                spreads.clear();
                for (int64_t c = 0; c < cells; ++c) {
                    int64_t offset = 0;
                    for (size_t i = count; i-- > 0;) offset = offset * axes[i].in + pos[i];
                    const size_t element = static_cast<size_t>(plane * in_plane + offset);
                    const double e = x.values[element];
                    window.push_back(e);
                    spreads.push_back(SpreadAt(x, element));
                    nan = nan || std::isnan(e);
                    if (e > best) best = e;
                    sum += e;
                    for (size_t i = 0; i < count && ++pos[i] == hi[i]; ++i) pos[i] = lo[i];
                }
                if (pool_type == 0) {
                    value = nan ? std::numeric_limits<double>::quiet_NaN() : best;
                } else {
                    value = int8 ? std::trunc(sum / static_cast<double>(cells)) : sum / static_cast<double>(cells);
                }
                if (!int8) {
                    y->spread[static_cast<size_t>(plane * out_plane + o)] = ReducedSpread(
                        pool_type == 0 ? krni::LAYER_REDUCE_MAX : krni::LAYER_REDUCE_MEAN, window, spreads, value);
                }
            }
            y->values[static_cast<size_t>(plane * out_plane + o)] = value;
        }
    }
}

// The output of x's batch and channels over the axes' extents (outermost
// first), pooled: NoValue for a negative extent, Uncovered past the judged size.
RuleResult Pooled(const RuleCall& call, const std::vector<WindowAxis>& axes, int pool_type) {
    const RefTensor& x = call.inputs[0];
    DimsVector dims = {x.dims[0], x.dims[1]};
    for (size_t i = axes.size(); i-- > 0;) {
        const WindowAxis& a = axes[i];
        if (a.out < 0) return NoValue("an output extent " + std::to_string(a.out) + " below 0");
        if (!InIntRange(a.out) || !InIntRange(a.begin)) return NoValue("an output extent or pad past int's range");
        dims.push_back(static_cast<int>(a.out));
    }
    const int64_t count = CountOf(dims);
    if (count < 0 || count > kLargestPooled) return Uncovered("an output " + DimsText(dims) + " too large to judge");
    RefTensor y = Filled(x.type, dims);
    PoolWindows(x, axes, pool_type, &y);
    return Gives(y);
}

// What every pooling kind asks of its layer: a PoolingLayerParam, one
// output, data of float, half or plain int8 values.
const krni::PoolingLayerParam* Checked(const RuleCall& call, RuleResult* refusal) {
    const auto* p = ParamOf<krni::PoolingLayerParam>(call);
    if (!p) {
        *refusal = Uncovered("a record of another class");
    } else if (p->quantized) {
        *refusal = Uncovered("a quantised pooling, which reads its int8 data by scales");
    } else if (call.outputs != 1) {
        *refusal = Uncovered("outputs past the first, whose values the kind leaves unwritten");
    } else if (call.inputs.empty()) {
        *refusal = NoValue("no input");
    } else if (call.inputs[0].type == krni::DATA_TYPE_INT32) {
        *refusal = NoValue("pooling of int32 data");
    } else {
        return p;
    }
    return nullptr;
}

// ---- the kinds

// [N, C, out_h, out_w], adaptive: row window j of out_h over h rows is
// [floor(h j / out_h), ceil(h (j + 1) / out_h)), columns alike; the average
// alone, of float data (an output of no element for any pooling).
RuleResult AdaptivePooling(const RuleCall& call, const krni::PoolingLayerParam& p) {
    const RefTensor& x = call.inputs[0];
    if (p.adaptive_output_size.size() < 2) return NoValue("no adaptive output sizes");
    if (x.dims.size() != 4) return NoValue("adaptive pooling of " + DimsText(x.dims));
    if (x.type != krni::DATA_TYPE_FLOAT) return Uncovered("adaptive pooling of other than float data");
    const int64_t out_h = p.adaptive_output_size[1], out_w = p.adaptive_output_size[0];
    if (out_h < 0 || out_w < 0) return NoValue("an adaptive output size below 0");
    const DimsVector dims = {x.dims[0], x.dims[1], static_cast<int>(out_h), static_cast<int>(out_w)};
    const int64_t count = CountOf(dims);
    // No window is taken into an output of no element, whatever the pooling.
    if (count == 0) return Gives(Filled(x.type, dims));
    if (p.pool_type != 1) return NoValue("adaptive pooling other than the average");
    if (count < 0 || count > kLargestPooled) return Uncovered("an output " + DimsText(dims) + " too large to judge");
    const int64_t h = x.dims[2], w = x.dims[3];
    RefTensor y = Filled(x.type, dims);
    y.spread.assign(y.values.size(), 0.0);
    std::vector<double> window, spreads;
    for (int64_t plane = 0; plane < static_cast<int64_t>(x.dims[0]) * x.dims[1]; ++plane) {
        for (int64_t j = 0; j < out_h; ++j) {
            const int64_t top = h * j / out_h, bottom = (h * (j + 1) + out_h - 1) / out_h;
            for (int64_t i = 0; i < out_w; ++i) {
                const int64_t left = w * i / out_w, right = (w * (i + 1) + out_w - 1) / out_w;
                double sum = 0;
                window.clear();
                spreads.clear();
                for (int64_t r = top; r < bottom; ++r) {
                    for (int64_t c = left; c < right; ++c) {
                        const size_t element = static_cast<size_t>((plane * h + r) * w + c);
                        sum += x.values[element];
                        window.push_back(x.values[element]);
                        spreads.push_back(SpreadAt(x, element));
                    }
                }
                const size_t at = static_cast<size_t>((plane * out_h + j) * out_w + i);
                if (window.empty()) continue;
                y.values[at] = sum / static_cast<double>(window.size());
                // Its window's spread, as a mean's of its group.
                y.spread[at] = ReducedSpread(krni::LAYER_REDUCE_MEAN, window, spreads, y.values[at]);
            }
        }
    }
    return Gives(y);
}

// How a kind settles its windows. Valid padding (pad_type 1) gives
// ceil((in - kernel + 1) / stride) windows in every kind; same padding
// (pad_type 0) ceil(in / stride), or in 1-D and 3-D ceil or floor by
// ceil_mode; of the total padding these need, `front` gives the begin pad.
// Explicit pads (pad_type -1): 2-D adds its begin and end pads as read, 1-D
// and 3-D count each begin pad twice.
struct KindRule {
    size_t axes;
    bool same_by_ceil_mode;
    int64_t (*front)(int64_t total, int64_t stride);
    bool begin_twice;
};

RuleResult PoolingBy(const RuleCall& call, const KindRule& kind) {
    RuleResult refusal;
    const krni::PoolingLayerParam* p = Checked(call, &refusal);
    if (!p) return refusal;
    if (p->is_adaptive != 0 && kind.axes == 2) return AdaptivePooling(call, *p);
    if (p->is_adaptive != 0 && kind.axes == 1) return Uncovered("adaptive 1-D pooling, which no reader writes");
    std::string why;
    std::vector<WindowAxis> axes = AxesOf(*p, call.inputs[0].dims, kind.axes, &why);
    if (!why.empty()) return NoValue(why);
    const bool up = p->ceil_mode == 1;
    if (p->pad_type == 0 || p->pad_type == 1) {
        for (WindowAxis& a : axes) {
            a.out = p->pad_type == 1 ? SingleQuotient(a.in - a.kernel + 1, a.stride, true)
                                     : SingleQuotient(a.in, a.stride, !kind.same_by_ceil_mode || up);
        }
        ComputedPads(&axes, kind.front);
    } else if (p->pad_type == -1) {
        std::vector<int64_t> padded;
        for (size_t i = 0; i < axes.size(); ++i) {
            axes[i].begin = p->pads[2 * i];
            padded.push_back(kind.begin_twice ? 2 * axes[i].begin : axes[i].begin + p->pads[2 * i + 1]);
        }
        if (!ExplicitExtents(&axes, padded, up)) return NoValue("explicit pads no window completes");
    } else {
        return NoValue("pad type " + std::to_string(p->pad_type));
    }
    return Pooled(call, axes, p->pool_type);
}

// [N, C, H, W], with the adaptive average.
RuleResult Pooling2D(const RuleCall& call) { return PoolingBy(call, {2, false, HalfFront, false}); }
// [N, C, L]: ceil(total / stride) in front.
RuleResult Pooling1D(const RuleCall& call) { return PoolingBy(call, {1, true, StrideFront, true}); }
// [N, C, D, H, W].
RuleResult Pooling3D(const RuleCall& call) { return PoolingBy(call, {3, true, HalfFront, true}); }

}  // namespace

void AddPoolRules(RuleTable* table) {
    (*table)[krni::LAYER_POOLING] = Pooling2D;
    (*table)[krni::LAYER_POOLING_1D] = Pooling1D;
    (*table)[krni::LAYER_POOLING_3D] = Pooling3D;
}

}  // namespace nimbo_test
