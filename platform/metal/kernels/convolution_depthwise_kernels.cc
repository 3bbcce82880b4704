// Depthwise convolution (one input channel per output channel) on NC4HW4
// halves, all batch items in one dispatch: thread (x, y, n * slices + s)
// makes the output quad s of item n at (x, y). Bindings: input 0, output 1,
// MetalConvParams 2, weights 3 (one kernel_y x kernel_x block of four lanes
// per channel quad), bias 4. "convolution_depthwise5x1_h8w4" and
// "convolution_depthwise1x5_h4w8" are the same arithmetic for 5-wide and
// 5-high filters, dispatched in tiles of 4 x 8 and 8 x 4 threads; their loops
// know the filter size. Padding lanes have zero weights and bias, so they
// come out 0.

#include "platform/metal/kernels/conv_kernel_kit.h"

namespace mtl_standin {

namespace {

// KX and KY fix the filter size (0: the record's).
template <int KX, int KY>
void ConvolutionDepthwise(KernelGroup& group) {
    ConvBindings b;
    ConvExtents e;
    if (!ReadConvBindings(group, &b, &e)) {
        return;
    }
    if ((KX != 0 && e.kernel_x != KX) || (KY != 0 && e.kernel_y != KY) || e.in_slices < e.out_slices) {
        group.Fail("kernel %s: filter or channels of its record do not fit", group.kernel().c_str());
        return;
    }
    if (!RequireConvBindings(group, b, e, {e.batch, e.in_slices, e.in_plane, 4}, {e.batch, e.out_slices, e.out_plane, 4},
                             {e.out_slices, e.kernel_size, 4}, {e.out_slices, 4})) {
        return;
    }
    const int64_t kernel_x = KX != 0 ? KX : static_cast<int64_t>(e.kernel_x);
    const int64_t kernel_y = KY != 0 ? KY : static_cast<int64_t>(e.kernel_y);
    const size_t block = e.kernel_size * 4;
    WidenedWeights widened(b.weights.data, block, false);
    size_t slices = 0;
    if (!CheckedProduct({e.batch, e.out_slices}, &slices)) {
        return group.Fail("kernel %s: extents overflow", group.kernel().c_str());
    }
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
        const int64_t base_y = static_cast<int64_t>(grid.y) * e.stride_y - e.pad_y;
        const int64_t base_x = static_cast<int64_t>(grid.x) * e.stride_x - e.pad_x;
        int64_t ky0, ky1, kx0, kx1;
        ConvTapRange(base_y, e.dilation_y, kernel_y, e.in_h, &ky0, &ky1);
        ConvTapRange(base_x, e.dilation_x, kernel_x, e.in_w, &kx0, &kx1);
        const uint16_t* plane = b.input.data + (n * e.in_slices + s) * e.in_plane * 4;
        for (int64_t ky = ky0; ky < ky1; ++ky) {
            const uint16_t* row = plane + (base_y + ky * e.dilation_y) * e.in_w * 4;
            for (int64_t kx = kx0; kx < kx1; ++kx) {
                const uint16_t* pixel = row + (base_x + kx * e.dilation_x) * 4;
                const float* wk = w + (ky * kernel_x + kx) * 4;
                acc += LoadHalf4(pixel) * LoadFloat4(wk);
            }
        }
        StoreActivated4(b.output.data + ((n * e.out_slices + s) * e.out_plane + grid.y * e.out_w + grid.x) * 4, acc,
                        e.activation);
    });
}

}  // namespace

MTL_STANDIN_KERNEL("convolution_depthwise", (ConvolutionDepthwise<0, 0>));
MTL_STANDIN_KERNEL("convolution_depthwise5x1_h8w4", (ConvolutionDepthwise<5, 1>));
MTL_STANDIN_KERNEL("convolution_depthwise1x5_h4w8", (ConvolutionDepthwise<1, 5>));

}  // namespace mtl_standin
