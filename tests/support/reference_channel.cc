// The reference's rules of the channel kinds over N, C, then the plane (the
// dims after C): per-channel weights of a record (BatchNormalization,
// BatchNorm, Scale, BiasAdd, PReLU) and the rearrangements of channels
// (ShuffleChannel, PixelShuffle).
#include <cmath>
#include <cstdint>

#include "krn/interpreter/layer_param/batch_norm_layer_param.h"
#include "krn/interpreter/layer_param/bias_add_layer_param.h"
#include "krn/interpreter/layer_param/pixel_shuffle_layer_param.h"
#include "krn/interpreter/layer_param/prelu_layer_param.h"
#include "krn/interpreter/layer_param/shuffle_layer_param.h"
#include "support/reference_rules.h"

namespace nimbo_test {

namespace {

// The weight of channel c from a buffer of one value for all channels or
// one per channel; an empty buffer gives `none`. False for another count.
bool PerChannel(const krni::RawBuffer& buffer, int64_t channels, double none, std::vector<double>* weights) {
    RefTensor values;
    if (buffer.GetDataCount() == 0) {
        weights->assign(static_cast<size_t>(channels), none);
        return true;
    }
    if (!TensorOf(buffer, &values)) return false;
    if (values.values.size() == 1) {
        weights->assign(static_cast<size_t>(channels), values.values[0]);
        return true;
    }
    if (static_cast<int64_t>(values.values.size()) != channels) return false;
    *weights = values.values;
    return true;
}

// Each element through f(x, c) of its channel c, an affine function of x on
// each side of 0. A float element carries its input's spread through f and
// rounds by its terms' magnitudes, f(x) - f(0) and f(0) (a bias may cancel
// the scaled input).
template <typename F>
RuleResult EachInChannel(const RuleCall& call, F f) {
    if (call.inputs.empty()) return NoValue("no input");
    const RefTensor& x = call.inputs[0];
    ChannelView view;
    if (!ChannelViewOf(x.dims, &view)) return NoValue("no channel axis in " + DimsText(x.dims));
    RefTensor y = Filled(x.type, x.dims);
    const bool rounds = x.type == krni::DATA_TYPE_FLOAT || x.type == krni::DATA_TYPE_HALF;
    if (rounds) y.spread.resize(y.values.size());
    for (size_t i = 0; i < x.values.size(); ++i) {
        const size_t c = static_cast<size_t>((static_cast<int64_t>(i) / view.plane) % view.c);
        y.values[i] = f(x.values[i], c);
        if (!rounds) continue;
        const auto in_channel = [&f, c](double v) { return f(v, c); };
        const double terms = std::fabs(y.values[i] - f(0.0, c)) + std::fabs(f(0.0, c)) + std::fabs(y.values[i]);
        y.spread[i] = Carried(in_channel, x.values[i], SpreadAt(x, i)) + (std::isfinite(terms) ? RoundingOf(terms) : 0.0);
    }
    return Gives(y);
}

// x * scale[c] + bias[c] (a lone value serving every channel; no bias, 0).
RuleResult ChannelAffine(const RuleCall& call) {
    const auto* weights = ResourceOf<krni::BatchNormLayerResource>(call);
    if (!weights) return Uncovered("a weight record of another class");
    ChannelView view;
    if (call.inputs.empty() || !ChannelViewOf(call.inputs[0].dims, &view)) return NoValue("no channel axis");
    const int64_t channels = view.c;
    std::vector<double> scale, bias;
    if (weights->scale_handle.GetDataCount() == 0 || !PerChannel(weights->scale_handle, channels, 1.0, &scale) ||
        !PerChannel(weights->bias_handle, channels, 0.0, &bias)) {
        return NoValue("weights of neither one value nor one per channel of " + std::to_string(channels));
    }
    return EachInChannel(call, [&](double x, size_t c) { return x * scale[c] + bias[c]; });
}

// x + bias[c].
RuleResult BiasAdd(const RuleCall& call) {
    const auto* weights = ResourceOf<krni::BiasAddLayerResource>(call);
    if (!weights) return Uncovered("a weight record of another class");
    ChannelView view;
    if (call.inputs.empty() || !ChannelViewOf(call.inputs[0].dims, &view)) return NoValue("no channel axis");
    std::vector<double> bias;
    if (weights->bias_handle.GetDataCount() == 0 || !PerChannel(weights->bias_handle, view.c, 0.0, &bias)) {
        return NoValue("a bias of neither one value nor one per channel");
    }
    return EachInChannel(call, [&](double x, size_t c) { return x + bias[c]; });
}

// x below 0 times its channel's slope (one slope for all where the record
// shares it or holds one); 0, -0 and NaN pass.
RuleResult PRelu(const RuleCall& call) {
    const auto* param = ParamOf<krni::PReluLayerParam>(call);
    const auto* weights = ResourceOf<krni::PReluLayerResource>(call);
    if (!param || !weights) return Uncovered("a record of another class");
    ChannelView view;
    if (call.inputs.empty() || !ChannelViewOf(call.inputs[0].dims, &view)) return NoValue("no channel axis");
    const int64_t channels = view.c;
    RefTensor slopes;
    if (!TensorOf(weights->slope_handle, &slopes) || slopes.values.empty()) return NoValue("no slope");
    std::vector<double> slope;
    if (param->SharesOneSlope(static_cast<int>(slopes.values.size()))) {
        slope.assign(static_cast<size_t>(channels), slopes.values[0]);
    } else if (static_cast<int64_t>(slopes.values.size()) == channels) {
        slope = slopes.values;
    } else {
        return NoValue("slopes of neither one value nor one per channel");
    }
    return EachInChannel(call, [&](double x, size_t c) { return x < 0 ? x * slope[c] : x; });
}

// The channels in g groups of q read group by group: output channel b * g + a
// is input channel a * q + b.
RuleResult ShuffleChannel(const RuleCall& call) {
    const auto* param = ParamOf<krni::ShuffleLayerParam>(call);
    if (!param) return Uncovered("a record of another class");
    if (param->reverse_group != 0) return Uncovered("a reverse shuffle");
    if (call.inputs.empty()) return NoValue("no input");
    const RefTensor& x = call.inputs[0];
    ChannelView view;
    if (!ChannelViewOf(x.dims, &view)) return NoValue("no channel axis in " + DimsText(x.dims));
    const int64_t channels = view.c, plane = view.plane;
    const int64_t g = param->group;
    if (g <= 0 || channels % g != 0) {
        return NoValue(std::to_string(channels) + " channels in " + std::to_string(g) + " groups");
    }
    const int64_t q = channels / g;
    return Gives(Moved({&x}, x.type, x.dims, [&](size_t i) {
        const int64_t at = static_cast<int64_t>(i);
        const int64_t n = at / (channels * plane), c = at / plane % channels, k = at % plane;
        return Source{0, view.At(n, (c % g) * q + c / g, k)};
    }));
}

// [N, C, H, W] to [N, C / r^2, H r, W r]: output (c, h r + i, w r + j) is
// input channel c r^2 + i r + j at (h, w).
RuleResult PixelShuffle(const RuleCall& call) {
    const auto* param = ParamOf<krni::PixelShuffleLayerParam>(call);
    if (!param) return Uncovered("a record of another class");
    if (call.inputs.empty()) return NoValue("no input");
    const RefTensor& x = call.inputs[0];
    const int64_t r = param->upscale_factor;
    if (x.dims.size() != 4 || r <= 0 || x.dims[1] % (r * r) != 0 || x.dims[2] * r > INT32_MAX ||
        x.dims[3] * r > INT32_MAX) {
        return NoValue("an upscale factor " + std::to_string(r) + " of " + DimsText(x.dims));
    }
    const krni::DimsVector dims = {x.dims[0], static_cast<int>(x.dims[1] / (r * r)), static_cast<int>(x.dims[2] * r),
                                   static_cast<int>(x.dims[3] * r)};
    return Gives(Moved({&x}, x.type, dims, [&](size_t o) {
        const std::vector<int> at = IndexOf(dims, static_cast<int64_t>(o));
        const int64_t i = at[2] % r, j = at[3] % r;
        const std::vector<int> from = {at[0], static_cast<int>(at[1] * r * r + i * r + j), static_cast<int>(at[2] / r),
                                       static_cast<int>(at[3] / r)};
        return Source{0, OffsetOf(x.dims, from)};
    }));
}

}  // namespace

void AddChannelRules(RuleTable* table) {
    (*table)[krni::LAYER_BATCH_NORM] = ChannelAffine;
    (*table)[krni::LAYER_BATCH_NORM_EX] = ChannelAffine;
    (*table)[krni::LAYER_SCALE] = ChannelAffine;
    (*table)[krni::LAYER_BIAS_ADD] = BiasAdd;
    (*table)[krni::LAYER_PRELU] = PRelu;
    (*table)[krni::LAYER_SHUFFLE_CHANNEL] = ShuffleChannel;
    (*table)[krni::LAYER_PIXEL_SHUFFLE] = PixelShuffle;
}

}  // namespace nimbo_test
