// Kernels that move values between channels and space on NC4HW4 halves: the
// two reorg directions and the pixel shuffle. Each thread writes the four
// lanes of one output position; lanes past the output's channels are 0.
// Values are copied, never rounded.

#include "platform/metal/kernels/kernel_kit.h"
#include "platform/metal/kernels/metal_kernel_records.h"

namespace mtl_standin {

namespace {

// Extents of an input and an output of one batch and their channel counts.
struct RearrangeExtents {
    size_t input_width = 0, input_height = 0, input_slices = 0, input_channels = 0;
    size_t output_width = 0, output_height = 0, output_slices = 0, output_channels = 0;
    size_t batch = 0;
    size_t block = 0;  // the stride or the upscale factor
};

// False (the group failed) when the record does not describe a `block`
// rearrangement from `deep` (channels / block^2 fewer) to `shallow` (block
// times the height and width), or the bindings are shorter.
bool CheckRearrange(KernelGroup& group, const RearrangeExtents& e, bool input_deep,
                    const BufferView<const uint16_t>& input, const BufferView<uint16_t>& output) {
    const size_t area = e.block * e.block;
    const size_t deep_channels = input_deep ? e.input_channels : e.output_channels;
    const size_t shallow_channels = input_deep ? e.output_channels : e.input_channels;
    const size_t deep_width = input_deep ? e.input_width : e.output_width;
    const size_t deep_height = input_deep ? e.input_height : e.output_height;
    const size_t shallow_width = input_deep ? e.output_width : e.input_width;
    const size_t shallow_height = input_deep ? e.output_height : e.input_height;
    if (e.block < 1 || e.block > 65535 || shallow_channels * area != deep_channels ||
        deep_width * e.block != shallow_width || deep_height * e.block != shallow_height ||
        e.input_slices != Slices(e.input_channels) || e.output_slices != Slices(e.output_channels)) {
        group.Fail("kernel %s: its record does not describe a rearrangement in blocks of %zu", group.kernel().c_str(),
                   e.block);
        return false;
    }
    return RequireElements(group, input, {e.batch, e.input_slices, e.input_height, e.input_width, 4}, "input") &&
           RequireElements(group, output, {e.batch, e.output_slices, e.output_height, e.output_width, 4}, "output");
}

// Walks the grid (output width, output height, output slices * batch); for
// every lane of a real output channel, `source(c, y, x, &ci, &yi, &xi)` names
// the input element it takes.
template <typename Source>
void Rearrange(KernelGroup& group, const RearrangeExtents& e, const BufferView<const uint16_t>& input,
               const BufferView<uint16_t>& output, Source source) {
    const size_t input_plane = e.input_width * e.input_height;
    const size_t output_plane = e.output_width * e.output_height;
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= e.output_width || grid.y >= e.output_height || grid.z >= e.output_slices * e.batch) {
            return;
        }
        const size_t n = grid.z / e.output_slices;
        const size_t slice = grid.z % e.output_slices;
        const size_t at = Nc4hw4Offset(n, slice * 4, grid.y * e.output_width + grid.x, e.output_slices, output_plane);
        for (size_t lane = 0; lane < 4; ++lane) {
            const size_t c = slice * 4 + lane;
            if (c >= e.output_channels) {
                output.data[at + lane] = 0;
                continue;
            }
            size_t ci = 0, yi = 0, xi = 0;
            source(c, grid.y, grid.x, &ci, &yi, &xi);
            output.data[at + lane] =
                input.data[Nc4hw4Offset(n, ci, yi * e.input_width + xi, e.input_slices, input_plane)];
        }
    });
}

// "reorg_forward_common" (Forward true: channels into space) and
// "reorg_backward_common" (space into channels): input 0 at 0, output 0 at 1,
// MetalReorgParams at 2. With s the stride, the deep tensor's channel j
// holds block offset o = (r, q) = (o / s, o % s) of shallow channel c2, where
// mode 0 takes c2 = j % depth, o = j / depth (depth = shallow channels) and
// mode 1 c2 = j / s^2, o = j % s^2; deep position (k, l) is shallow position
// (k * s + r, l * s + q).
template <bool kForward>
void ReorgKernel(KernelGroup& group) {
    const MetalReorgParams* record = group.Record<MetalReorgParams>(2);
    BufferView<const uint16_t> input = group.Buffer<const uint16_t>(0);
    BufferView<uint16_t> output = group.Buffer<uint16_t>(1);
    if (!record || group.failed()) {
        return;
    }
    RearrangeExtents e;
    size_t mode = 0;
    if (!Extents(group, {{record->input_width, &e.input_width},
                         {record->input_height, &e.input_height},
                         {record->input_slice, &e.input_slices},
                         {record->input_channel, &e.input_channels},
                         {record->output_width, &e.output_width},
                         {record->output_height, &e.output_height},
                         {record->output_slice, &e.output_slices},
                         {record->output_channel, &e.output_channels},
                         {record->batch, &e.batch},
                         {record->stride, &e.block},
                         {record->mode, &mode}})) {
        return;
    }
    if (mode > 1) {
        group.Fail("kernel %s: mode %zu", group.kernel().c_str(), mode);
        return;
    }
    if (!CheckRearrange(group, e, kForward, input, output)) {
        return;
    }
    const size_t s = e.block, area = s * s;
    const size_t depth = kForward ? e.output_channels : e.input_channels;
    if (kForward) {
        // Output (shallow) channel c2 at (y, x) comes from deep channel j at (y / s, x / s).
        Rearrange(group, e, input, output, [&](size_t c2, size_t y, size_t x, size_t* ci, size_t* yi, size_t* xi) {
            const size_t offset = (y % s) * s + x % s;
            *ci = mode == 0 ? offset * depth + c2 : c2 * area + offset;
            *yi = y / s;
            *xi = x / s;
        });
    } else {
        // Output (deep) channel j at (k, l) comes from shallow channel c2 at (k * s + r, l * s + q).
        Rearrange(group, e, input, output, [&](size_t j, size_t k, size_t l, size_t* ci, size_t* yi, size_t* xi) {
            const size_t offset = mode == 0 ? j / depth : j % area;
            *ci = mode == 0 ? j % depth : j / area;
            *yi = k * s + offset / s;
            *xi = l * s + offset % s;
        });
    }
}

// "pixel_shuffle_common": input 0 at 0, output 0 at 1,
// MetalPixelShuffleParams at 2. With f the factor, output channel c at
// (y, x) takes input channel c * f^2 + (y % f) * f + x % f at (y / f, x / f);
// the output has input channels / f^2 channels.
void PixelShuffleCommon(KernelGroup& group) {
    const MetalPixelShuffleParams* record = group.Record<MetalPixelShuffleParams>(2);
    BufferView<const uint16_t> input = group.Buffer<const uint16_t>(0);
    BufferView<uint16_t> output = group.Buffer<uint16_t>(1);
    if (!record || group.failed()) {
        return;
    }
    RearrangeExtents e;
    if (!Extents(group, {{record->input_width, &e.input_width},
                         {record->input_height, &e.input_height},
                         {record->input_slice, &e.input_slices},
                         {record->input_channel, &e.input_channels},
                         {record->output_width, &e.output_width},
                         {record->output_height, &e.output_height},
                         {record->output_slice, &e.output_slices},
                         {record->batch, &e.batch},
                         {record->upscale_factor, &e.block}})) {
        return;
    }
    const size_t f = e.block, area = f * f;
    e.output_channels = f >= 1 && f <= 65535 ? e.input_channels / area : 0;
    if (!CheckRearrange(group, e, true, input, output)) {
        return;
    }
    Rearrange(group, e, input, output, [&](size_t c, size_t y, size_t x, size_t* ci, size_t* yi, size_t* xi) {
        *ci = c * area + (y % f) * f + x % f;
        *yi = y / f;
        *xi = x / f;
    });
}

}  // namespace

MTL_STANDIN_KERNEL("reorg_forward_common", ReorgKernel<true>);
MTL_STANDIN_KERNEL("reorg_backward_common", ReorgKernel<false>);
MTL_STANDIN_KERNEL("pixel_shuffle_common", PixelShuffleCommon);

}  // namespace mtl_standin
