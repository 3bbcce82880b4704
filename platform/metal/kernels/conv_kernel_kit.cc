/*
 * Turns the record and buffers of a convolution dispatch into checked extents and views, then
 * supplies the store and widening steps its thread loop uses. A kernel reads its bindings first,
 * which also validates the record, then requires element counts formed from those extents, and
 * only after that touches data. A failed check returns false so that the kernel can stop before
 * its loop. The widened weights live in two scratch buffers per thread, and a later request for
 * the same slot overwrites them.
 */
#include "platform/metal/kernels/conv_kernel_kit.h"

#include <numeric>
#include <vector>

namespace mtl_standin {

bool ReadConvExtents(KernelGroup& group, const MetalConvParams& r, ConvExtents* e) {
    if (!Extents(group, {{r.input_width, &e->in_w},
                         {r.input_height, &e->in_h},
                         {r.input_size, &e->in_plane},
                         {r.input_slice, &e->in_slices},
                         {r.input_per_group, &e->in_per_group},
                         {r.output_width, &e->out_w},
                         {r.output_height, &e->out_h},
                         {r.output_size, &e->out_plane},
                         {r.output_slice, &e->out_slices},
                         {r.output_per_group, &e->out_per_group},
                         {r.batch, &e->batch},
                         {r.kernel_x, &e->kernel_x},
                         {r.kernel_y, &e->kernel_y},
                         {r.kernel_size, &e->kernel_size},
                         {r.group, &e->group}})) {
        return false;
    }
    // Products of int32 extents fit in 64 bits.
    if (static_cast<uint64_t>(e->in_w) * e->in_h != e->in_plane ||
        static_cast<uint64_t>(e->out_w) * e->out_h != e->out_plane ||
        static_cast<uint64_t>(e->kernel_x) * e->kernel_y != e->kernel_size) {
        // Kernels step rows by width but slices by plane size. A 5 x 3 input must therefore say
        // 15: with 12, row 2, column 4 (index 14) would land in the next slice.
        group.Fail("kernel %s: sizes of its record are not width x height", group.kernel().c_str());
        return false;
    }
    // ConvTapRange and DeconvTapsOf divide by these values, so zero must not get through.
    if (r.stride_x < 1 || r.stride_y < 1 || r.dilation_x < 1 || r.dilation_y < 1) {
        group.Fail("kernel %s: stride or dilation below 1 in its record", group.kernel().c_str());
        return false;
    }
    e->stride_x = r.stride_x;
    e->stride_y = r.stride_y;
    e->pad_x = r.pad_x;
    e->pad_y = r.pad_y;
    e->dilation_x = r.dilation_x;
    e->dilation_y = r.dilation_y;
    // The deltas are copied as they stand. A kernel that hands them to DeconvTapsOf, which divides
    // by them, has to pass CheckDeconvSteps first.
    e->kernel_delta_x = r.kernel_delta_x;
    e->kernel_delta_y = r.kernel_delta_y;
    e->input_delta_x = r.input_delta_x;
    e->input_delta_y = r.input_delta_y;
    e->has_bias = r.has_bias != 0;
    e->activation = r.activation;
    return true;
}

bool ReadConvBindings(KernelGroup& group, ConvBindings* b, ConvExtents* e) {
    const MetalConvParams* record = group.Record<MetalConvParams>(2);
    b->input = group.Buffer<const uint16_t>(0);
    b->output = group.Buffer<uint16_t>(1);
    b->weights = group.Buffer<const uint16_t>(3);
    b->bias = group.Buffer<const uint16_t>(4);
    // The null test comes first because the record is dereferenced for ReadConvExtents.
    return record && !group.failed() && ReadConvExtents(group, *record, e);
}

bool RequireConvBindings(KernelGroup& group, const ConvBindings& b, const ConvExtents& e,
                         std::initializer_list<size_t> input, std::initializer_list<size_t> output,
                         std::initializer_list<size_t> weights, std::initializer_list<size_t> bias) {
    // The chain stops at the first binding that fails. Since bias is skipped without has_bias,
    // kernels must test that flag before reading b.bias.
    return RequireElements(group, b.input, input, "input") && RequireElements(group, b.output, output, "output") &&
           RequireElements(group, b.weights, weights, "weights") &&
           (!e.has_bias || RequireElements(group, b.bias, bias, "bias"));
}

void StoreGroupQuad(uint16_t* item, size_t slices, size_t plane, size_t position, size_t g, size_t groups,
                    size_t per_group, size_t quad, Float4 acc, int32_t activation) {
    const size_t first = quad * 4;
    for (size_t lane = 0; first + lane < per_group && lane < 4; ++lane) {
        // Groups are packed without gaps, so a quad can straddle two slices: with per_group 6,
        // quad 0 of group 1 covers channels 6 to 9, the end of slice 1 and the start of slice 2.
        // Channel 7 at position 3 of a 10-position plane is half (1 * 10 + 3) * 4 + 3 = 55.
        const size_t channel = g * per_group + first + lane;
        StoreHalf(&item[((channel / 4) * plane + position) * 4 + channel % 4], ConvActivate(acc[lane], activation));
    }
    // Two groups of 3 channels in 2 slices leave channels 6 and 7, which group 1 clears with its
    // only quad. Clearing from any other quad could wipe lanes that belong to a later group.
    if (g + 1 == groups && first + 4 >= per_group) {
        for (size_t channel = groups * per_group; channel < slices * 4; ++channel) {
            item[((channel / 4) * plane + position) * 4 + channel % 4] = 0;
        }
    }
}

bool ReadGroupIndex(KernelGroup& group, const ConvExtents& e, NSUInteger index, size_t* g) {
    const int32_t* value = group.Record<int32_t>(index);
    if (!value) {
        return false;
    }
    // Callers form channels as g * per_group + i, so an index below the group count keeps them
    // inside the whole blob.
    if (e.group < 1 || *value < 0 || static_cast<size_t>(*value) >= e.group) {
        group.Fail("kernel %s: group index %d outside %zu groups", group.kernel().c_str(), *value, e.group);
        return false;
    }
    *g = static_cast<size_t>(*value);
    return true;
}

bool CheckDeconvSteps(KernelGroup& group, const ConvExtents& e) {
    // Stride 2 with dilation 3 has lcm 6: moving 2 taps shifts the reach by 6, which is 3 inputs,
    // so kernel_delta is 2 and input_delta 3. Matching deltas are at least 1, given the stride and
    // dilation check in ReadConvExtents.
    const int64_t lcm_x = std::lcm(e.stride_x, e.dilation_x);
    const int64_t lcm_y = std::lcm(e.stride_y, e.dilation_y);
    if (e.kernel_delta_x != lcm_x / e.dilation_x || e.input_delta_x != lcm_x / e.stride_x ||
        e.kernel_delta_y != lcm_y / e.dilation_y || e.input_delta_y != lcm_y / e.stride_y) {
        group.Fail("kernel %s: tap steps of its record do not match its strides and dilations",
                   group.kernel().c_str());
        return false;
    }
    return true;
}

namespace {

// Kept per thread: command buffers of different instances may run on
// different threads at once.
float* Scratch(int slot, size_t count) {
    thread_local std::vector<float> scratch[2];
    std::vector<float>& floats = scratch[slot & 1];
    if (floats.size() < count) {
        // Growing may move the storage, which invalidates pointers handed out earlier for this
        // slot but not for the other one.
        floats.resize(count);
    }
    return floats.data();
}

}  // namespace

const float* WidenHalves(int slot, const uint16_t* source, size_t count) {
    float* floats = Scratch(slot, count);
    for (size_t i = 0; i < count; ++i) {
        floats[i] = HalfToFloat(source[i]);
    }
    return floats;
}

const float* WidenBlocksTransposed(int slot, const uint16_t* source, size_t blocks) {
    float* floats = Scratch(slot, blocks * 16);
    for (size_t b = 0; b < blocks; ++b) {
        for (size_t o = 0; o < 4; ++o) {
            for (size_t i = 0; i < 4; ++i) {
                // Source element o = 1, i = 2 (index 6) moves to index 9, so each row of four
                // holds the output lanes that one input lane scales.
                floats[b * 16 + i * 4 + o] = HalfToFloat(source[b * 16 + o * 4 + i]);
            }
        }
    }
    return floats;
}

}  // namespace mtl_standin
