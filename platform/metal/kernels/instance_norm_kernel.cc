// "instance_norm" on NC4HW4 halves.

#include <cmath>
#include <vector>

#include "platform/metal/kernels/kernel_kit.h"
#include "platform/metal/kernels/metal_kernel_records.h"

namespace mtl_standin {

namespace {

// Input 0 at 0, output 0 at 1, the MetalDefaultParams of the instance norm at
// 2 (sizes with dims 3.. folded into the widths; output_slice counts the
// (batch item, slice) pairs, batch the items), the per-channel scale and bias
// (half, padded to whole quads with zeros) at 3 and 4, and the variance's
// epsilon (one float, set inline: the record has no room) at 5 and the
// channel count (one int32) at 6. One threadgroup per pair (group z = n *
// slices + s): its threads take the plane's positions in turn, their partial
// sums are added in thread order, and the four lanes are normalised over the
// plane with the mean and the mean squared deviation:
// y = (x - mean) * (scale / sqrt(var + epsilon)) + bias. Padding lanes are
// written 0 (StoreQuadLanes): with an epsilon of 0 their plane of zeros would
// give 0 x (0 / 0).
void InstanceNorm(KernelGroup& group) {
    const MetalDefaultParams* record = group.Record<MetalDefaultParams>(2);
    BufferView<const uint16_t> input = group.Buffer<const uint16_t>(0);
    BufferView<uint16_t> output = group.Buffer<uint16_t>(1);
    BufferView<const uint16_t> scale = group.Buffer<const uint16_t>(3);
    BufferView<const uint16_t> bias = group.Buffer<const uint16_t>(4);
    const float* epsilon = group.Record<float>(5);
    if (!record || !epsilon || group.failed()) {
        return;
    }
    size_t input_size = 0, input_slices = 0, plane = 0, pairs = 0, batch = 0;
    if (!Extents(group, {{record->input_size, &input_size},
                         {record->input_slice, &input_slices},
                         {record->output_size, &plane},
                         {record->output_slice, &pairs},
                         {record->batch, &batch}})) {
        return;
    }
    if (input_size != plane || input_slices * batch != pairs) {
        group.Fail("kernel %s: input and output sizes differ", group.kernel().c_str());
        return;
    }
    size_t channels = 0;
    if (!ReadChannelCount(group, 6, input_slices, &channels)) {
        return;
    }
    if (!RequireElements(group, input, {pairs, plane, 4}, "input") ||
        !RequireElements(group, output, {pairs, plane, 4}, "output") ||
        !RequireElements(group, scale, {input_slices, 4}, "scale") ||
        !RequireElements(group, bias, {input_slices, 4}, "bias")) {
        return;
    }
    const size_t pair = group.group_id().z;
    if (pair >= pairs || plane == 0) {
        return;
    }
    const size_t slice = pair % input_slices;
    const uint16_t* in = input.data + pair * plane * 4;
    uint16_t* out = output.data + pair * plane * 4;
    const size_t threads = group.group_size().width;
    // Per thread and lane: what the shader keeps in threadgroup memory.
    std::vector<float> partial(threads * 4, 0.0f);
    // Sum over the plane of x - shift, or of its square.
    auto sum_lanes = [&](const float* shift, bool squares, float* total) {
        group.ForEachThread([&](ThreadPosition, ThreadPosition local) {
            if (local.y != 0 || local.z != 0) {
                return;
            }
            float* own = &partial[local.x * 4];
            for (size_t p = local.x; p < plane; p += threads) {
                for (size_t lane = 0; lane < 4; ++lane) {
                    const float v = HalfToFloat(in[p * 4 + lane]) - shift[lane];
                    own[lane] += squares ? v * v : v;
                }
            }
        });
        for (size_t lane = 0; lane < 4; ++lane) {
            total[lane] = 0.0f;
            for (size_t t = 0; t < threads; ++t) {
                total[lane] += partial[t * 4 + lane];
                partial[t * 4 + lane] = 0.0f;
            }
        }
    };
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float mean[4], variance[4];
    sum_lanes(zero, false, mean);
    for (float& m : mean) {
        m /= static_cast<float>(plane);
    }
    sum_lanes(mean, true, variance);
    float factor[4], offset[4];
    for (size_t lane = 0; lane < 4; ++lane) {
        factor[lane] = HalfToFloat(scale.data[slice * 4 + lane]) /
                       std::sqrt(variance[lane] / static_cast<float>(plane) + *epsilon);
        offset[lane] = HalfToFloat(bias.data[slice * 4 + lane]);
    }
    group.ForEachThread([&](ThreadPosition, ThreadPosition local) {
        if (local.y != 0 || local.z != 0) {
            return;
        }
        for (size_t p = local.x; p < plane; p += threads) {
            StoreQuadLanes(out + p * 4, slice, channels, [&](size_t lane) {
                return (HalfToFloat(in[p * 4 + lane]) - mean[lane]) * factor[lane] + offset[lane];
            });
        }
    });
}

}  // namespace

MTL_STANDIN_KERNEL("instance_norm", InstanceNorm);

}  // namespace mtl_standin
