// Transposed convolution on NC4HW4 halves: output (x, y) of channel o sums,
// over the taps (kx, ky) whose input position ((x + pad_x - kx * dilation_x) /
// stride_x, (y + pad_y - ky * dilation_y) / stride_y) is whole and inside the
// input, input times weight; bias first, then the activation. The taps of one
// position are found with the record's steps (kernel_delta_*, input_delta_*).
// Weights are those of the convolution packers read [g][o][i][k].
//   "deconv_common_group_channel_in4x_out4x": one group's slices per dispatch
//     (offsets select them), 4 x 4 weight blocks, grid (output width, output
//     height, the group's output slices).
//   "deconv_common_group_channel_in2_out1_group2": two groups of two input
//     and one output channel in one dispatch per item; grid depth 1.
//   "deconv_common_group_channel": whole blobs, group index by value at 5,
//     weights in quads of output channels; grid depth slices of the group's
//     output channels.
//   "deconv_depthwise": one channel per group, all items in one dispatch,
//     thread (x, y, n * slices + s); weights one block of kernel_y x kernel_x
//     x 4 lanes per channel quad.
// Bindings: input 0, output 1, MetalConvParams 2, weights 3, bias 4.

#include "platform/metal/kernels/conv_kernel_kit.h"

namespace mtl_standin {

namespace {

// The reaching taps of output (x, y) on both axes.
struct DeconvTaps {
    DeconvAxisTaps x, y;
};

DeconvTaps DeconvTapsAt(const ConvExtents& e, size_t x, size_t y) {
    DeconvTaps taps;
    taps.x = DeconvTapsOf(static_cast<int64_t>(x), e.pad_x, e.stride_x, e.dilation_x, e.kernel_delta_x,
                          e.input_delta_x, e.kernel_x, e.in_w);
    taps.y = DeconvTapsOf(static_cast<int64_t>(y), e.pad_y, e.stride_y, e.dilation_y, e.kernel_delta_y,
                          e.input_delta_y, e.kernel_y, e.in_h);
    return taps;
}

// Calls visit(k, i) for each tap k = ky * kernel_x + kx and input position i.
template <typename Visit>
void ForEachDeconvTap(const ConvExtents& e, const DeconvTaps& taps, Visit&& visit) {
    for (int64_t a = 0; a < taps.y.count; ++a) {
        const int64_t ky = taps.y.k + a * e.kernel_delta_y, iy = taps.y.i - a * e.input_delta_y;
        for (int64_t b = 0; b < taps.x.count; ++b) {
            const int64_t kx = taps.x.k + b * e.kernel_delta_x, ix = taps.x.i - b * e.input_delta_x;
            visit(static_cast<size_t>(ky) * e.kernel_x + static_cast<size_t>(kx),
                  static_cast<size_t>(iy) * e.in_w + static_cast<size_t>(ix));
        }
    }
}

// The bindings, the record and its steps, read and checked; false when the
// group failed.
bool ReadDeconvRecord(KernelGroup& group, ConvBindings* b, ConvExtents* e) {
    return ReadConvBindings(group, b, e) && CheckDeconvSteps(group, *e);
}

void DeconvQuads(KernelGroup& group) {
    ConvBindings b;
    ConvExtents e;
    if (!ReadDeconvRecord(group, &b, &e)) {
        return;
    }
    if (!RequireConvBindings(group, b, e, {e.in_slices, e.in_plane, 4}, {e.out_slices, e.out_plane, 4},
                             {e.out_slices, e.in_slices, e.kernel_size, 16}, {e.out_slices, 4})) {
        return;
    }
    const size_t block = e.in_slices * e.kernel_size * 16;
    WidenedWeights widened(b.weights.data, block, true);
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= e.out_w || grid.y >= e.out_h || grid.z >= e.out_slices) {
            return;
        }
        const float* w = widened.At(grid.z);
        Float4 acc = {0.0f, 0.0f, 0.0f, 0.0f};
        if (e.has_bias) {
            acc = LoadHalf4(b.bias.data + grid.z * 4);
        }
        const DeconvTaps taps = DeconvTapsAt(e, grid.x, grid.y);
        for (size_t s = 0; s < e.in_slices; ++s) {
            const uint16_t* plane = b.input.data + s * e.in_plane * 4;
            const float* ws = w + s * e.kernel_size * 16;
            ForEachDeconvTap(e, taps, [&](size_t k, size_t i) {
                MultiplyAdd4x4(ws + k * 16, LoadHalf4(plane + i * 4), acc);
            });
        }
        StoreActivated4(b.output.data + (grid.z * e.out_plane + grid.y * e.out_w + grid.x) * 4, acc, e.activation);
    });
}

void DeconvGroup2In2Out1(KernelGroup& group) {
    ConvBindings b;
    ConvExtents e;
    if (!ReadDeconvRecord(group, &b, &e)) {
        return;
    }
    if (e.group != 2) {
        group.Fail("kernel %s: needs 2 groups, its record has %zu", group.kernel().c_str(), e.group);
        return;
    }
    // Four input and two output channels: one quad each; per group one 4 x 4
    // block per tap, of which lanes (o 0, i 0..1) are used.
    if (!RequireConvBindings(group, b, e, {e.in_plane, 4}, {e.out_plane, 4}, {2, e.kernel_size, 16}, {2})) {
        return;
    }
    const float* w = WidenHalves(0, b.weights.data, 2 * e.kernel_size * 16);
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= e.out_w || grid.y >= e.out_h || grid.z >= 1) {
            return;
        }
        float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        if (e.has_bias) {
            acc[0] = HalfToFloat(b.bias.data[0]);
            acc[1] = HalfToFloat(b.bias.data[1]);
        }
        const DeconvTaps taps = DeconvTapsAt(e, grid.x, grid.y);
        ForEachDeconvTap(e, taps, [&](size_t k, size_t i) {
            const uint16_t* pixel = b.input.data + i * 4;
            for (size_t g = 0; g < 2; ++g) {
                const float* wk = w + (g * e.kernel_size + k) * 16;
                acc[g] += HalfToFloat(pixel[g * 2]) * wk[0] + HalfToFloat(pixel[g * 2 + 1]) * wk[1];
            }
        });
        uint16_t* pixel = b.output.data + (grid.y * e.out_w + grid.x) * 4;
        StoreHalf(&pixel[0], ConvActivate(acc[0], e.activation));
        StoreHalf(&pixel[1], ConvActivate(acc[1], e.activation));
        pixel[2] = 0;
        pixel[3] = 0;
    });
}

void DeconvGroupChannels(KernelGroup& group) {
    ConvBindings b;
    ConvExtents e;
    size_t g = 0;
    if (!ReadDeconvRecord(group, &b, &e) || !ReadGroupIndex(group, e, 5, &g)) {
        return;
    }
    const size_t gic = e.in_per_group, goc = e.out_per_group, quads = Slices(goc);
    size_t channels_in = 0, channels_out = 0;
    if (!CheckedProduct({e.group, gic}, &channels_in) || !CheckedProduct({e.group, goc}, &channels_out)) {
        group.Fail("kernel %s: channel counts of its record overflow", group.kernel().c_str());
        return;
    }
    const size_t slices_in = Slices(channels_in), slices_out = Slices(channels_out);
    if (!RequireConvBindings(group, b, e, {slices_in, e.in_plane, 4}, {slices_out, e.out_plane, 4},
                             {quads, gic, e.kernel_size, 4}, {goc})) {
        return;
    }
    const size_t block = gic * e.kernel_size * 4;
    WidenedWeights widened(b.weights.data, block, false);
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= e.out_w || grid.y >= e.out_h || grid.z >= quads) {
            return;
        }
        const float* w = widened.At(grid.z);
        const size_t first = grid.z * 4;
        const size_t lanes = goc - first < 4 ? goc - first : 4;
        Float4 acc = BiasLanes(b.bias.data + first, e.has_bias, lanes);
        const DeconvTaps taps = DeconvTapsAt(e, grid.x, grid.y);
        for (size_t i = 0; i < gic; ++i) {
            const size_t channel = g * gic + i;
            const uint16_t* plane = b.input.data + (channel / 4) * e.in_plane * 4 + channel % 4;
            const float* wi = w + i * e.kernel_size * 4;
            ForEachDeconvTap(e, taps, [&](size_t k, size_t position) {
                const float v = HalfToFloat(plane[position * 4]);
                const float* wk = wi + k * 4;
                acc += LoadFloat4(wk) * v;
            });
        }
        StoreGroupQuad(b.output.data, slices_out, e.out_plane, grid.y * e.out_w + grid.x, g, e.group, goc, grid.z, acc,
                       e.activation);
    });
}

void DeconvDepthwise(KernelGroup& group) {
    ConvBindings b;
    ConvExtents e;
    if (!ReadDeconvRecord(group, &b, &e)) {
        return;
    }
    size_t slices = 0;
    if (e.in_slices < e.out_slices || !CheckedProduct({e.batch, e.out_slices}, &slices)) {
        group.Fail("kernel %s: channels of its record do not fit", group.kernel().c_str());
        return;
    }
    if (!RequireConvBindings(group, b, e, {e.batch, e.in_slices, e.in_plane, 4}, {e.batch, e.out_slices, e.out_plane, 4},
                             {e.out_slices, e.kernel_size, 4}, {e.out_slices, 4})) {
        return;
    }
    const size_t block = e.kernel_size * 4;
    WidenedWeights widened(b.weights.data, block, false);
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= e.out_w || grid.y >= e.out_h || grid.z >= slices) {
            return;
        }
        const size_t n = grid.z / e.out_slices, s = grid.z % e.out_slices;
        const float* w = widened.At(s);
        Float4 acc = {0.0f, 0.0f, 0.0f, 0.0f};
        if (e.has_bias) {
            acc = LoadHalf4(b.bias.data + s * 4);
        }
        const uint16_t* plane = b.input.data + (n * e.in_slices + s) * e.in_plane * 4;
        ForEachDeconvTap(e, DeconvTapsAt(e, grid.x, grid.y), [&](size_t k, size_t i) {
            const uint16_t* pixel = plane + i * 4;
            const float* wk = w + k * 4;
            acc += LoadHalf4(pixel) * LoadFloat4(wk);
        });
        StoreActivated4(b.output.data + ((n * e.out_slices + s) * e.out_plane + grid.y * e.out_w + grid.x) * 4, acc,
                        e.activation);
    });
}

}  // namespace

MTL_STANDIN_KERNEL("deconv_common_group_channel_in4x_out4x", DeconvQuads);
MTL_STANDIN_KERNEL("deconv_common_group_channel_in2_out1_group2", DeconvGroup2In2Out1);
MTL_STANDIN_KERNEL("deconv_common_group_channel", DeconvGroupChannels);
MTL_STANDIN_KERNEL("deconv_depthwise", DeconvDepthwise);

}  // namespace mtl_standin
