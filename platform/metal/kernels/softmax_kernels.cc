// Kernels along one axis of an NC4HW4 tensor: softmax and arg max/min. Input
// 0 at index 0, output 0 at index 1, the record at 2. Values are halves
// widened to float; arg max/min writes int32 indices.
//   Softmax over the channels (MetalSoftmaxChannelParams), one thread per
//   (position, 1, batch item) on the grid (size, 1, batch): the channels are
//   slice * 4 less the empty lanes of the last quad (channel_remain); the
//   name fixes what that count must be ("softmax_axis_1_slice_1_channel_<c>",
//   "softmax_axis_1_common" for a last quad in part, "..._mode_0" for whole
//   quads). Padding lanes are written 0.
//   Along another axis (MetalSingleAxisParams, and the positions per channel
//   quad, one int32, at index 3), one thread per (inner quad, 1, outer index)
//   on the grid (inner_size, 1, outer_size): each of the four lanes on its
//   own, over axis_size quads inner_size apart. Quad q of the tensor lies in
//   channel quad q / positions mod slices, so its padding lanes are written 0
//   (StoreQuadLanes), not the 1 / axis_size a softmax of zeros gives.
// Softmax follows the CPU device: the maximum (first value, then x > m), the
// exponentials of x - m, their sum in channel order, its reciprocal, and
// each exponential times it. Arg max/min keeps the first index on ties and
// moves only on a strictly greater (smaller) value, so a NaN never wins.

#include <cmath>

#include "krn/utils/softmax_top.h"
#include "platform/metal/kernels/kernel_kit.h"
#include "platform/metal/kernels/metal_kernel_records.h"

namespace mtl_standin {

namespace {

// The maximum of count (> 0) values read through at(k) and the reciprocal of
// the sum of their exponentials past it.
template <typename At>
void SoftmaxScale(size_t count, At at, float* high, float* scale) {
    float m = at(0);
    for (size_t k = 1; k < count; ++k) {
        const float x = at(k);
        m = x > m ? x : m;
    }
    float sum = std::exp(at(0) - m);
    for (size_t k = 1; k < count; ++k) {
        sum = std::exp(at(k) - m) + sum;
    }
    *high = m;
    *scale = 1.0f / sum;
}

// Softmax of count values read through at(k), written through put(k, y).
template <typename At, typename Put>
void SoftmaxOf(size_t count, At at, Put put) {
    if (count == 0) {
        return;
    }
    float high = 0.0f, scale = 0.0f;
    SoftmaxScale(count, at, &high, &scale);
    if (krni::SoftmaxTopIsInfinite(high)) {
        krni::SoftmaxOfInfiniteTop(count, at, put, false);
        return;
    }
    for (size_t k = 0; k < count; ++k) {
        put(k, scale * std::exp(at(k) - high));
    }
}

// kChannels 1..4: one quad of exactly that many channels; 0: a last quad in
// part; -1: whole quads.
template <int kChannels>
void SoftmaxChannelKernel(KernelGroup& group) {
    const MetalSoftmaxChannelParams* record = group.Record<MetalSoftmaxChannelParams>(2);
    BufferView<const uint16_t> input = group.Buffer<const uint16_t>(0);
    BufferView<uint16_t> output = group.Buffer<uint16_t>(1);
    size_t width = 0, height = 0, size = 0, slices = 0, remain = 0, batch = 0;
    if (!record || group.failed() ||
        !Extents(group, {{record->width, &width},
                         {record->height, &height},
                         {record->size, &size},
                         {record->slice, &slices},
                         {record->channel_remain, &remain},
                         {record->batch, &batch}})) {
        return;
    }
    const size_t channels = slices * 4 - (remain > 0 ? 4 - remain : 0);
    size_t plane = 0;
    const bool named = kChannels > 0 ? slices == 1 && channels == static_cast<size_t>(kChannels)
                                     : (kChannels == 0) == (remain > 0);
    if (remain > 3 || !named || !CheckedProduct({width, height}, &plane) || plane != size) {
        group.Fail("kernel %s: record does not describe its channels", group.kernel().c_str());
        return;
    }
    if (!RequireElements(group, input, {batch, slices, size, 4}, "input") ||
        !RequireElements(group, output, {batch, slices, size, 4}, "output")) {
        return;
    }
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= size || grid.y >= 1 || grid.z >= batch) {
            return;
        }
        auto at = [&](size_t c) { return LoadHalf(&input.data[Nc4hw4Offset(grid.z, c, grid.x, slices, size)]); };
        auto put = [&](size_t c, float y) {
            StoreHalf(&output.data[Nc4hw4Offset(grid.z, c, grid.x, slices, size)], y);
        };
        SoftmaxOf(channels, at, put);
        for (size_t c = channels; c < slices * 4; ++c) {
            put(c, 0.0f);
        }
    });
}

// The extents of a single-axis record; false (the group failed) when one is
// negative or the input of outer x axis x inner quads is short.
bool ReadSingleAxis(KernelGroup& group, const MetalSingleAxisParams& record, const BufferView<const uint16_t>& input,
                    size_t* outer, size_t* axis, size_t* inner) {
    size_t channels = 0;
    return Extents(group, {{record.input_channel, &channels},
                           {record.outer_size, outer},
                           {record.axis_size, axis},
                           {record.inner_size, inner}}) &&
           RequireElements(group, input, {*outer, *axis, *inner, 4}, "input");
}

void SoftmaxCommonKernel(KernelGroup& group) {
    const MetalSingleAxisParams* record = group.Record<MetalSingleAxisParams>(2);
    const int32_t* positions = group.Record<int32_t>(3);
    BufferView<const uint16_t> input = group.Buffer<const uint16_t>(0);
    BufferView<uint16_t> output = group.Buffer<uint16_t>(1);
    size_t outer = 0, axis = 0, inner = 0, channels = 0, plane = 0, quads = 0;
    if (!record || !positions || group.failed() || !ReadSingleAxis(group, *record, input, &outer, &axis, &inner) ||
        !RequireElements(group, output, {outer, axis, inner, 4}, "output") ||
        !Extents(group, {{record->input_channel, &channels}, {*positions, &plane}})) {
        return;
    }
    // Every quad must lie in a channel quad: the tensor is whole batch items
    // of slices x plane quads.
    const size_t slices = Slices(channels);
    size_t item = 0;
    if (!CheckedProduct({outer, axis, inner}, &quads) || !CheckedProduct({slices, plane}, &item) ||
        (item == 0 ? quads != 0 : quads % item != 0)) {
        group.Fail("kernel %s: record does not describe whole channel quads", group.kernel().c_str());
        return;
    }
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= inner || grid.y >= 1 || grid.z >= outer || axis == 0) {
            return;
        }
        auto quad = [&](size_t k) { return (grid.z * axis + k) * inner + grid.x; };
        float high[4], scale[4];
        bool has_nan[4] = {false, false, false, false};
        for (size_t lane = 0; lane < 4; ++lane) {
            auto at = [&](size_t k) { return LoadHalf(&input.data[quad(k) * 4 + lane]); };
            SoftmaxScale(axis, at, &high[lane], &scale[lane]);
            for (size_t k = 0; k < axis && krni::SoftmaxTopIsInfinite(high[lane]); ++k) {
                has_nan[lane] = has_nan[lane] || std::isnan(at(k));
            }
        }
        for (size_t k = 0; k < axis; ++k) {
            const size_t q = quad(k);
            StoreQuadLanes(&output.data[q * 4], q / plane % slices, channels, [&](size_t lane) {
                const float x = LoadHalf(&input.data[q * 4 + lane]);
                if (krni::SoftmaxTopIsInfinite(high[lane])) {
                    return krni::SoftmaxBesideInfiniteTop(x, has_nan[lane], false);
                }
                return scale[lane] * std::exp(x - high[lane]);
            });
        }
    });
}

// The first index of the extreme value among count values read through at(k).
template <typename At>
int32_t ArgOf(size_t count, bool max, At at) {
    size_t best = 0;
    for (size_t k = 1; k < count; ++k) {
        const float v = at(k), b = at(best);
        if (max ? v > b : b > v) {
            best = k;
        }
    }
    return static_cast<int32_t>(best);
}

// Over the channels: the record's axis is the input's channel quads; the
// index goes to lane 0 of the output's single quad, the other lanes 0.
void ArgMaxOrMinChannelKernel(KernelGroup& group) {
    const MetalSingleAxisParams* record = group.Record<MetalSingleAxisParams>(2);
    BufferView<const uint16_t> input = group.Buffer<const uint16_t>(0);
    BufferView<int32_t> output = group.Buffer<int32_t>(1);
    size_t outer = 0, slices = 0, inner = 0, channels = 0;
    if (!record || group.failed() || !ReadSingleAxis(group, *record, input, &outer, &slices, &inner) ||
        !Extents(group, {{record->input_channel, &channels}})) {
        return;
    }
    if (slices != Slices(channels)) {
        group.Fail("kernel %s: record's quads disagree with its channels", group.kernel().c_str());
        return;
    }
    if (!RequireElements(group, output, {outer, inner, 4}, "output")) {
        return;
    }
    const bool max = record->mode != 0;
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= inner || grid.y >= outer || grid.z >= 1) {
            return;
        }
        const int32_t best = ArgOf(channels, max, [&](size_t c) {
            return LoadHalf(&input.data[Nc4hw4Offset(grid.y, c, grid.x, slices, inner)]);
        });
        int32_t* to = &output.data[(grid.y * inner + grid.x) * 4];
        to[0] = best;
        to[1] = to[2] = to[3] = 0;
    });
}

// Along another axis: each lane on its own, the result in the input's quads
// with the axis taken out.
void ArgMaxOrMinCommonKernel(KernelGroup& group) {
    const MetalSingleAxisParams* record = group.Record<MetalSingleAxisParams>(2);
    BufferView<const uint16_t> input = group.Buffer<const uint16_t>(0);
    BufferView<int32_t> output = group.Buffer<int32_t>(1);
    size_t outer = 0, axis = 0, inner = 0;
    if (!record || group.failed() || !ReadSingleAxis(group, *record, input, &outer, &axis, &inner) ||
        !RequireElements(group, output, {outer, inner, 4}, "output")) {
        return;
    }
    const bool max = record->mode != 0;
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= inner || grid.y >= outer || grid.z >= 1) {
            return;
        }
        for (size_t lane = 0; lane < 4; ++lane) {
            output.data[(grid.y * inner + grid.x) * 4 + lane] = ArgOf(axis, max, [&](size_t k) {
                return LoadHalf(&input.data[((grid.y * axis + k) * inner + grid.x) * 4 + lane]);
            });
        }
    });
}

}  // namespace

MTL_STANDIN_KERNEL("softmax_axis_1_slice_1_channel_1", SoftmaxChannelKernel<1>);
MTL_STANDIN_KERNEL("softmax_axis_1_slice_1_channel_2", SoftmaxChannelKernel<2>);
MTL_STANDIN_KERNEL("softmax_axis_1_slice_1_channel_3", SoftmaxChannelKernel<3>);
MTL_STANDIN_KERNEL("softmax_axis_1_slice_1_channel_4", SoftmaxChannelKernel<4>);
MTL_STANDIN_KERNEL("softmax_axis_1_common", SoftmaxChannelKernel<0>);
MTL_STANDIN_KERNEL("softmax_axis_1_common_mode_0", SoftmaxChannelKernel<-1>);
MTL_STANDIN_KERNEL("softmax_common", SoftmaxCommonKernel);
MTL_STANDIN_KERNEL("argmax_or_min_channel", ArgMaxOrMinChannelKernel);
MTL_STANDIN_KERNEL("argmax_or_min_common", ArgMaxOrMinCommonKernel);

}  // namespace mtl_standin
