// Pointwise (1 x 1) convolution on NC4HW4 halves, all batch items and groups
// in one dispatch: thread (p, q, n) makes output quad q of item n at output
// position p = y * output_width + x, which reads input position
// (x * stride_x - pad_x, y * stride_y - pad_y) (0 outside the input).
//   "convolution_1x1_4x": groups of whole channel quads; input_per_group and
//     output_per_group count quads; weights in 4 x 4 blocks (GOIHW16).
//   "convolution_1x1_common": any grouping; input_per_group and
//     output_per_group count channels, quad q is quad q % slices(output per
//     group) of group q / slices(output per group); weights in quads of
//     output channels (GOIHW4).
// Bindings: input 0, output 1, MetalConvParams 2, weights 3, bias 4.

#include "platform/metal/kernels/conv_kernel_kit.h"

namespace mtl_standin {

namespace {

// The input position that output position p reads; false outside the input.
bool PointwiseSource(const ConvExtents& e, size_t p, size_t* source) {
    const int64_t x = static_cast<int64_t>(p % e.out_w) * e.stride_x - e.pad_x;
    const int64_t y = static_cast<int64_t>(p / e.out_w) * e.stride_y - e.pad_y;
    if (x < 0 || y < 0 || x >= static_cast<int64_t>(e.in_w) || y >= static_cast<int64_t>(e.in_h)) {
        return false;
    }
    *source = static_cast<size_t>(y) * e.in_w + static_cast<size_t>(x);
    return true;
}

void Convolution1x1Quads(KernelGroup& group) {
    ConvBindings b;
    ConvExtents e;
    if (!ReadConvBindings(group, &b, &e)) {
        return;
    }
    // Quads per group; output quad q belongs to group q / out_per_group.
    const size_t in_quads = e.in_per_group, out_quads = e.out_per_group;
    if (out_quads < 1 || (e.out_slices + out_quads - 1) / out_quads * in_quads > e.in_slices) {
        group.Fail("kernel %s: groups of its record do not fit", group.kernel().c_str());
        return;
    }
    if (!RequireConvBindings(group, b, e, {e.batch, e.in_slices, e.in_plane, 4}, {e.batch, e.out_slices, e.out_plane, 4},
                             {e.out_slices, in_quads, 16}, {e.out_slices, 4})) {
        return;
    }
    const size_t block = in_quads * 16;
    WidenedWeights widened(b.weights.data, block, true);
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= e.out_plane || grid.y >= e.out_slices || grid.z >= e.batch) {
            return;
        }
        const float* w = widened.At(grid.y);
        Float4 acc = {0.0f, 0.0f, 0.0f, 0.0f};
        if (e.has_bias) {
            acc = LoadHalf4(b.bias.data + grid.y * 4);
        }
        size_t source = 0;
        if (PointwiseSource(e, grid.x, &source)) {
            const size_t first = grid.z * e.in_slices + grid.y / out_quads * in_quads;
            for (size_t s = 0; s < in_quads; ++s) {
                MultiplyAdd4x4(w + s * 16, LoadHalf4(b.input.data + ((first + s) * e.in_plane + source) * 4), acc);
            }
        }
        StoreActivated4(b.output.data + ((grid.z * e.out_slices + grid.y) * e.out_plane + grid.x) * 4, acc,
                        e.activation);
    });
}

void Convolution1x1Common(KernelGroup& group) {
    ConvBindings b;
    ConvExtents e;
    if (!ReadConvBindings(group, &b, &e)) {
        return;
    }
    const size_t gic = e.in_per_group, goc = e.out_per_group, quads = Slices(goc);
    size_t channels_in = 0, channels_out = 0, rows = 0;
    if (e.group < 1 || !CheckedProduct({e.group, gic}, &channels_in) ||
        !CheckedProduct({e.group, goc}, &channels_out) || !CheckedProduct({e.group, quads}, &rows) ||
        Slices(channels_in) > e.in_slices || Slices(channels_out) > e.out_slices) {
        group.Fail("kernel %s: groups of its record do not fit", group.kernel().c_str());
        return;
    }
    if (!RequireConvBindings(group, b, e, {e.batch, e.in_slices, e.in_plane, 4}, {e.batch, e.out_slices, e.out_plane, 4},
                             {rows, gic, 4}, {channels_out})) {
        return;
    }
    const size_t block = gic * 4;
    WidenedWeights widened(b.weights.data, block, false);
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= e.out_plane || grid.y >= rows || grid.z >= e.batch) {
            return;
        }
        const float* w = widened.At(grid.y);
        const size_t g = grid.y / quads, first = (grid.y % quads) * 4;
        const size_t lanes = goc - first < 4 ? goc - first : 4;
        Float4 acc = BiasLanes(b.bias.data + g * goc + first, e.has_bias, lanes);
        size_t source = 0;
        if (PointwiseSource(e, grid.x, &source)) {
            const uint16_t* item = b.input.data + grid.z * e.in_slices * e.in_plane * 4;
            for (size_t i = 0; i < gic; ++i) {
                const size_t channel = g * gic + i;
                const float v = HalfToFloat(item[((channel / 4) * e.in_plane + source) * 4 + channel % 4]);
                acc += LoadFloat4(w + i * 4) * v;
            }
        }
        StoreGroupQuad(b.output.data + grid.z * e.out_slices * e.out_plane * 4, e.out_slices, e.out_plane, grid.x, g,
                       e.group, goc, grid.y % quads, acc, e.activation);
    });
}

}  // namespace

MTL_STANDIN_KERNEL("convolution_1x1_4x", Convolution1x1Quads);
MTL_STANDIN_KERNEL("convolution_1x1_common", Convolution1x1Common);

}  // namespace mtl_standin
