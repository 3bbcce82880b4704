// The general convolution and the inner product, on NC4HW4 halves:
//   "convolution_common_4x": one group's slices per dispatch (the blobs'
//     offsets select them), weights in 4 x 4 blocks (GOIHW16), grid
//     (output width, output height, the group's output slices);
//   "convolution_common": whole blobs per dispatch, the group index by value
//     at 5, weights in quads of output channels (GOIHW4), grid (output width,
//     output height, slices of the group's output channels);
//   "inner_product": the whole input plane of each channel is one window,
//     grid (output plane, output slices, batch).
// Bindings: input 0, output 1, record 2, weights 3, bias 4. Taps outside the
// input read 0; each thread sums its output quad in float, bias first.

#include "platform/metal/kernels/conv_kernel_kit.h"

namespace mtl_standin {

namespace {

// Each thread produces one output quad for one item: it starts from the bias, adds a 4 x 4 block
// product for every input slice and every tap inside the input, then activates and stores the sum.
void ConvolutionCommon4x(KernelGroup& group) {
    ConvBindings b;
    ConvExtents e;
    if (!ReadConvBindings(group, &b, &e) ||
        !RequireConvBindings(group, b, e, {e.in_slices, e.in_plane, 4}, {e.out_slices, e.out_plane, 4},
                             {e.out_slices, e.in_slices, e.kernel_size, 16}, {e.out_slices, 4})) {
        return;
    }
    // Halves of weights behind one output slice: 2 input slices with a 3 x 3 kernel give 2 * 9 *
    // 16 = 288.
    const size_t block = e.in_slices * e.kernel_size * 16;
    // The object keeps a pointer into scratch slot 0, so nothing inside the loop may ask for that
    // slot by another route.
    WidenedWeights widened(b.weights.data, block, true);
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        // The buffers were required only for the record's output extents, so a thread beyond them
        // must leave before any index is formed.
        if (grid.x >= e.out_w || grid.y >= e.out_h || grid.z >= e.out_slices) {
            return;
        }
        const float* w = widened.At(grid.z);
        Float4 acc = {0.0f, 0.0f, 0.0f, 0.0f};
        if (e.has_bias) {
            acc = LoadHalf4(b.bias.data + grid.z * 4);
        }
        // Input position of tap 0, signed because padding can push it below zero: with stride 2
        // and pad 1, output row 0 starts at -1 and row 3 at 5.
        const int64_t base_y = static_cast<int64_t>(grid.y) * e.stride_y - e.pad_y;
        const int64_t base_x = static_cast<int64_t>(grid.x) * e.stride_x - e.pad_x;
        int64_t ky0, ky1, kx0, kx1;
        // Clipping the taps replaces a bounds test per read. For base -1, dilation 1, kernel 3 and
        // extent 5 the range is [1, 3), reading rows 0 and 1; the dropped tap would only have
        // added zero.
        ConvTapRange(base_y, e.dilation_y, e.kernel_y, e.in_h, &ky0, &ky1);
        ConvTapRange(base_x, e.dilation_x, e.kernel_x, e.in_w, &kx0, &kx1);
        for (size_t s = 0; s < e.in_slices; ++s) {
            const uint16_t* plane = b.input.data + s * e.in_plane * 4;
            const float* ws = w + s * e.kernel_size * 16;
            for (int64_t ky = ky0; ky < ky1; ++ky) {
                // The clipped range keeps this row index non-negative, which matters because it is
                // multiplied by an unsigned width.
                const uint16_t* row = plane + (base_y + ky * e.dilation_y) * e.in_w * 4;
                for (int64_t kx = kx0; kx < kx1; ++kx) {
                    // Tap (ky 1, kx 2) of a 3-wide kernel is block 5, so its weights start at
                    // float 80 of the slice.
                    MultiplyAdd4x4(ws + (ky * e.kernel_x + kx) * 16, LoadHalf4(row + (base_x + kx * e.dilation_x) * 4), acc);
                }
            }
        }
        StoreActivated4(b.output.data + (grid.z * e.out_plane + grid.y * e.out_w + grid.x) * 4, acc, e.activation);
    });
}

// Handles one group per dispatch over blobs that hold all groups. Input channels are read one at a
// time because a group may begin in the middle of a quad.
void ConvolutionCommon(KernelGroup& group) {
    ConvBindings b;
    ConvExtents e;
    size_t g = 0;
    if (!ReadConvBindings(group, &b, &e) || !ReadGroupIndex(group, e, 5, &g)) {
        return;
    }
    // Whole blobs: the channels of every group, in quads.
    const size_t gic = e.in_per_group, goc = e.out_per_group;
    size_t channels_in = 0, channels_out = 0;
    if (!CheckedProduct({e.group, gic}, &channels_in) || !CheckedProduct({e.group, goc}, &channels_out) ||
        e.out_slices < Slices(goc)) {
        group.Fail("kernel %s: channel counts of its record do not fit", group.kernel().c_str());
        return;
    }
    // The blob's slice counts come from the total channels, not from the record: 3 groups of 6
    // outputs make 18 channels in 5 slices, while one group's grid is 2 quads deep.
    const size_t slices_in = Slices(channels_in), slices_out = Slices(channels_out), quads = Slices(goc);
    // Input and output are required for all groups, but weights and bias for one group only. Both
    // are indexed without g below, so their bindings must start at this group's values.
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
        // With 6 output channels per group, quad 1 starts at channel 4 and has 2 lanes, which
        // keeps the bias read within its goc values. The test of grid.z against quads stops this
        // subtraction from wrapping.
        const size_t lanes = goc - first < 4 ? goc - first : 4;
        Float4 acc = BiasLanes(b.bias.data + first, e.has_bias, lanes);
        const int64_t base_y = static_cast<int64_t>(grid.y) * e.stride_y - e.pad_y;
        const int64_t base_x = static_cast<int64_t>(grid.x) * e.stride_x - e.pad_x;
        int64_t ky0, ky1, kx0, kx1;
        ConvTapRange(base_y, e.dilation_y, e.kernel_y, e.in_h, &ky0, &ky1);
        ConvTapRange(base_x, e.dilation_x, e.kernel_x, e.in_w, &kx0, &kx1);
        for (size_t i = 0; i < gic; ++i) {
            const size_t channel = g * gic + i;
            // The pointer starts on the channel's own lane, so steps of 4 halves stay in that
            // channel. Group 1 with 6 inputs per group and i = 1 gives channel 7, which is lane 3
            // of slice 1.
            const uint16_t* plane = b.input.data + (channel / 4) * e.in_plane * 4 + channel % 4;
            const float* wi = w + i * e.kernel_size * 4;
            for (int64_t ky = ky0; ky < ky1; ++ky) {
                const uint16_t* row = plane + (base_y + ky * e.dilation_y) * e.in_w * 4;
                for (int64_t kx = kx0; kx < kx1; ++kx) {
                    const float v = HalfToFloat(row[(base_x + kx * e.dilation_x) * 4]);
                    const float* wk = wi + (ky * e.kernel_x + kx) * 4;
                    // One input value scales the weights of four output channels. Lanes past the
                    // group's last channel are summed too, but StoreGroupQuad does not write them.
                    acc += LoadFloat4(wk) * v;
                }
            }
        }
        StoreGroupQuad(b.output.data, slices_out, e.out_plane, grid.y * e.out_w + grid.x, g, e.group, goc, grid.z, acc,
                       e.activation);
    });
}

// Uses its own record type, so it reads and checks the bindings itself. The sum does not depend on
// grid.x: every output position of a quad receives the same value.
void InnerProduct(KernelGroup& group) {
    const MetalInnerProductParams* record = group.Record<MetalInnerProductParams>(2);
    BufferView<const uint16_t> input = group.Buffer<const uint16_t>(0);
    BufferView<uint16_t> output = group.Buffer<uint16_t>(1);
    BufferView<const uint16_t> weights = group.Buffer<const uint16_t>(3);
    BufferView<const uint16_t> bias = group.Buffer<const uint16_t>(4);
    size_t in_plane = 0, in_slices = 0, out_plane = 0, out_slices = 0, batch = 0;
    // The null test must precede Extents, whose arguments dereference the record.
    if (!record || group.failed() || !Extents(group, {{record->input_size, &in_plane},
                                                      {record->input_slice, &in_slices},
                                                      {record->output_size, &out_plane},
                                                      {record->output_slice, &out_slices},
                                                      {record->batch, &batch}})) {
        return;
    }
    const bool has_bias = record->has_bias != 0;
    if (!RequireElements(group, input, {batch, in_slices, in_plane, 4}, "input") ||
        !RequireElements(group, output, {batch, out_slices, out_plane, 4}, "output") ||
        !RequireElements(group, weights, {out_slices, in_slices, in_plane, 16}, "weights") ||
        (has_bias && !RequireElements(group, bias, {out_slices, 4}, "bias"))) {
        return;
    }
    const size_t block = in_slices * in_plane * 16;
    WidenedWeights widened(weights.data, block, true);
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= out_plane || grid.y >= out_slices || grid.z >= batch) {
            return;
        }
        const float* w = widened.At(grid.y);
        Float4 acc = {0.0f, 0.0f, 0.0f, 0.0f};
        if (has_bias) {
            acc = LoadHalf4(bias.data + grid.y * 4);
        }
        const uint16_t* item = input.data + grid.z * in_slices * in_plane * 4;
        // Weights and input both run slice by slice, then position by position, so one counter
        // covers both. In a 49-position plane, slice 1, position 3 is k = 52, with weights at
        // float 832 and input at half 208.
        for (size_t k = 0; k < in_slices * in_plane; ++k) {
            MultiplyAdd4x4(w + k * 16, LoadHalf4(item + k * 4), acc);
        }
        StoreActivated4(output.data + ((grid.z * out_slices + grid.y) * out_plane + grid.x) * 4, acc,
                        record->activation);
    });
}

}  // namespace

// The two convolution kernels are not interchangeable on the same weights: the first takes 16
// halves per tap and input slice, the second 4 per tap and input channel.
MTL_STANDIN_KERNEL("convolution_common_4x", ConvolutionCommon4x);
MTL_STANDIN_KERNEL("convolution_common", ConvolutionCommon);
MTL_STANDIN_KERNEL("inner_product", InnerProduct);

}  // namespace mtl_standin
