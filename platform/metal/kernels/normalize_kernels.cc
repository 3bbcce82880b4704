// Normalising kernels.
//   "normaliz_<p>_axis_1_slice_1_channel_<c>" (c = 1..4 channels in one quad)
//   and "normaliz_<p>_axis_1_common_channel_<r>" (r = channels mod 4): input 0
//   at index 0, output 0 at index 1, MetalNormalizeParams at 2, one thread per
//   (position, batch item) on the grid (size, 1, batch). Each position's
//   channels are divided by their p-norm, summed over the channels in order:
//   p 1 the sum of magnitudes, p 2 max(sqrt(sum of squares), epsilon), as the
//   CPU device divides. Padding lanes are written 0.
//   "layer_norm": NCHW halves, input 0 at 0, the inner_size scales at 1 and
//   biases at 2, output 0 at 3, MetalLayerNormParams at 4; one group per run
//   of inner_size elements (groups in depth). Thread t of a group takes
//   elements t, t + threads, ... in order; thread 0 adds the threads' sums in
//   order. Mean first, then the variance around it; y = (x - mean) *
//   (1 / sqrt(variance + epsilon)) * scale + bias.

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/metal/kernels/kernel_kit.h"
#include "platform/metal/kernels/metal_kernel_records.h"

namespace mtl_standin {

namespace {

// kOneSlice: kChannels channels in a single quad; otherwise the last quad
// holds kChannels (0 meaning four) of them.
template <int kP, bool kOneSlice, int kChannels>
void NormalizeKernel(KernelGroup& group) {
    const MetalNormalizeParams* record = group.Record<MetalNormalizeParams>(2);
    BufferView<const uint16_t> input = group.Buffer<const uint16_t>(0);
    BufferView<uint16_t> output = group.Buffer<uint16_t>(1);
    size_t size = 0, slices = 0, batch = 0;
    if (!record || group.failed() ||
        !Extents(group, {{record->size, &size}, {record->slice, &slices}, {record->batch, &batch}})) {
        return;
    }
    if (slices == 0 || (kOneSlice && slices != 1)) {
        group.Fail("kernel %s: %zu channel quads", group.kernel().c_str(), slices);
        return;
    }
    const size_t channels = kOneSlice ? kChannels : (slices - 1) * 4 + (kChannels == 0 ? 4 : kChannels);
    if (!RequireElements(group, input, {batch, slices, size, 4}, "input") ||
        !RequireElements(group, output, {batch, slices, size, 4}, "output")) {
        return;
    }
    const float epsilon = record->epsilon;
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= size || grid.y >= 1 || grid.z >= batch) {
            return;
        }
        float sum = 0.0f;
        for (size_t c = 0; c < channels; ++c) {
            const float x = LoadHalf(&input.data[Nc4hw4Offset(grid.z, c, grid.x, slices, size)]);
            sum += kP == 1 ? std::fabs(x) : x * x;
        }
        const float divisor = kP == 1 ? sum : std::max(std::sqrt(sum), epsilon);
        for (size_t c = 0; c < slices * 4; ++c) {
            const size_t at = Nc4hw4Offset(grid.z, c, grid.x, slices, size);
            StoreHalf(&output.data[at], c < channels ? LoadHalf(&input.data[at]) / divisor : 0.0f);
        }
    });
}

// Sum of f(element) over one group's elements: per thread, then in thread order.
template <typename F>
float GroupSum(KernelGroup& group, size_t count, F&& f) {
    const size_t threads = group.group_size().width * group.group_size().height * group.group_size().depth;
    std::vector<float> partial(threads, 0.0f);
    group.ForEachThread([&](ThreadPosition, ThreadPosition local) {
        const size_t t = (local.z * group.group_size().height + local.y) * group.group_size().width + local.x;
        for (size_t i = t; i < count; i += threads) {
            partial[t] += f(i);
        }
    });
    float total = 0.0f;
    for (float value : partial) {
        total += value;
    }
    return total;
}

void LayerNormKernel(KernelGroup& group) {
    const MetalLayerNormParams* record = group.Record<MetalLayerNormParams>(4);
    BufferView<const uint16_t> input = group.Buffer<const uint16_t>(0);
    BufferView<const uint16_t> scale = group.Buffer<const uint16_t>(1);
    BufferView<const uint16_t> bias = group.Buffer<const uint16_t>(2);
    BufferView<uint16_t> output = group.Buffer<uint16_t>(3);
    size_t inner = 0, outer = 0;
    if (!record || group.failed() ||
        !Extents(group, {{record->inner_size, &inner}, {record->outer_size, &outer}})) {
        return;
    }
    if (!RequireElements(group, input, {outer, inner}, "input") ||
        !RequireElements(group, output, {outer, inner}, "output") || !group.Require(scale, inner, "scale") ||
        !group.Require(bias, inner, "bias")) {
        return;
    }
    const size_t item = group.group_id().z;
    if (item >= outer || inner == 0) {
        return;
    }
    const uint16_t* x = input.data + item * inner;
    uint16_t* y = output.data + item * inner;
    const float count = static_cast<float>(inner);
    const float mean = GroupSum(group, inner, [&](size_t i) { return LoadHalf(&x[i]); }) / count;
    const float variance = GroupSum(group, inner, [&](size_t i) {
                               const float d = LoadHalf(&x[i]) - mean;
                               return d * d;
                           }) /
                           count;
    const float r = 1.0f / std::sqrt(variance + record->epsilon);
    group.ForEachThread([&](ThreadPosition, ThreadPosition local) {
        const size_t threads = group.group_size().width * group.group_size().height * group.group_size().depth;
        const size_t t = (local.z * group.group_size().height + local.y) * group.group_size().width + local.x;
        for (size_t i = t; i < inner; i += threads) {
            StoreHalf(&y[i], (LoadHalf(&x[i]) - mean) * r * LoadHalf(&scale.data[i]) + LoadHalf(&bias.data[i]));
        }
    });
}

}  // namespace

MTL_STANDIN_KERNEL("normaliz_1_axis_1_slice_1_channel_1", (NormalizeKernel<1, true, 1>));
MTL_STANDIN_KERNEL("normaliz_1_axis_1_slice_1_channel_2", (NormalizeKernel<1, true, 2>));
MTL_STANDIN_KERNEL("normaliz_1_axis_1_slice_1_channel_3", (NormalizeKernel<1, true, 3>));
MTL_STANDIN_KERNEL("normaliz_1_axis_1_slice_1_channel_4", (NormalizeKernel<1, true, 4>));
MTL_STANDIN_KERNEL("normaliz_1_axis_1_common_channel_0", (NormalizeKernel<1, false, 0>));
MTL_STANDIN_KERNEL("normaliz_1_axis_1_common_channel_1", (NormalizeKernel<1, false, 1>));
MTL_STANDIN_KERNEL("normaliz_1_axis_1_common_channel_2", (NormalizeKernel<1, false, 2>));
MTL_STANDIN_KERNEL("normaliz_1_axis_1_common_channel_3", (NormalizeKernel<1, false, 3>));
MTL_STANDIN_KERNEL("normaliz_2_axis_1_slice_1_channel_1", (NormalizeKernel<2, true, 1>));
MTL_STANDIN_KERNEL("normaliz_2_axis_1_slice_1_channel_2", (NormalizeKernel<2, true, 2>));
MTL_STANDIN_KERNEL("normaliz_2_axis_1_slice_1_channel_3", (NormalizeKernel<2, true, 3>));
MTL_STANDIN_KERNEL("normaliz_2_axis_1_slice_1_channel_4", (NormalizeKernel<2, true, 4>));
MTL_STANDIN_KERNEL("normaliz_2_axis_1_common_channel_0", (NormalizeKernel<2, false, 0>));
MTL_STANDIN_KERNEL("normaliz_2_axis_1_common_channel_1", (NormalizeKernel<2, false, 1>));
MTL_STANDIN_KERNEL("normaliz_2_axis_1_common_channel_2", (NormalizeKernel<2, false, 2>));
MTL_STANDIN_KERNEL("normaliz_2_axis_1_common_channel_3", (NormalizeKernel<2, false, 3>));
MTL_STANDIN_KERNEL("layer_norm", LayerNormKernel);

}  // namespace mtl_standin
