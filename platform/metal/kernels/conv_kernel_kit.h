#ifndef PLATFORM_METAL_KERNELS_CONV_KERNEL_KIT_H_
#define PLATFORM_METAL_KERNELS_CONV_KERNEL_KIT_H_

// What the convolution family's kernels share: the convolution record read as
// checked extents, the taps of one output position that fall inside the
// input, the fused activation, and float copies of half weights.
//
// Every kernel of the family computes in float: inputs and weights are
// widened from half, products are summed in float accumulators, and the sum
// (bias first) is narrowed to the nearest half once, after the activation.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/metal/kernels/kernel_kit.h"
#include "platform/metal/kernels/metal_kernel_records.h"

namespace mtl_standin {

// The fused activation after the bias, as the CPU device applies it: 1 ReLU,
// 2 ReLU6, 256 x * sigmoid(x), any other code none. NaN passes through.
inline float ConvActivate(float x, int32_t activation) {
    switch (activation) {
        case 1:
            return x < 0.0f ? 0.0f : x;
        case 2:
            return x > 6.0f ? 6.0f : (x < 0.0f ? 0.0f : x);
        case 256:
            return x * (1.0f / (std::exp(-x) + 1.0f));
        default:
            return x;
    }
}

// Four float lanes (a GCC and Clang vector extension): the four channels of
// a quad are summed lane by lane.
typedef float Float4 __attribute__((vector_size(16)));

// MetalConvParams as extents. Sizes are checked to be the products of their
// parts, strides and dilations to be at least 1, so that no index formed from
// them strays from what Require covered.
struct ConvExtents {
    size_t in_w = 0, in_h = 0, in_plane = 0, in_slices = 0, in_per_group = 0;
    size_t out_w = 0, out_h = 0, out_plane = 0, out_slices = 0, out_per_group = 0;
    size_t batch = 0, kernel_x = 0, kernel_y = 0, kernel_size = 0, group = 0;
    int64_t stride_x = 1, stride_y = 1, pad_x = 0, pad_y = 0, dilation_x = 1, dilation_y = 1;
    int64_t kernel_delta_x = 0, kernel_delta_y = 0, input_delta_x = 0, input_delta_y = 0;
    bool has_bias = false;
    int32_t activation = 0;
};

// False, with the group failed, for a negative extent, a size that is not
// width x height (or a kernel size that is not kernel_x x kernel_y), or a
// stride or dilation below 1.
bool ReadConvExtents(KernelGroup& group, const MetalConvParams& record, ConvExtents* e);

// The bindings every kernel of the family with MetalConvParams takes: input
// 0, output 1, the record 2, weights 3, bias 4.
struct ConvBindings {
    BufferView<const uint16_t> input;
    BufferView<uint16_t> output;
    BufferView<const uint16_t> weights;
    BufferView<const uint16_t> bias;
};

// The bindings and the record's extents; false when the group failed.
bool ReadConvBindings(KernelGroup& group, ConvBindings* b, ConvExtents* e);

// Require() of the four bindings for the counts of halves given (bias only
// with has_bias); false when the group failed.
bool RequireConvBindings(KernelGroup& group, const ConvBindings& b, const ConvExtents& e,
                         std::initializer_list<size_t> input, std::initializer_list<size_t> output,
                         std::initializer_list<size_t> weights, std::initializer_list<size_t> bias);

// Stores the activated lanes of quad `quad` of group g's output channels
// (channel g * per_group + quad * 4 + lane for the lanes below per_group) at
// `position` of an NC4HW4 item with `slices` quads of `plane` positions; the
// last quad of the last group also clears the padding lanes of the item.
void StoreGroupQuad(uint16_t* item, size_t slices, size_t plane, size_t position, size_t g, size_t groups,
                    size_t per_group, size_t quad, Float4 acc, int32_t activation);

// The group count of the record and the group index bound by value at
// `index`; false, with the group failed, unless 1 <= count and index < count.
bool ReadGroupIndex(KernelGroup& group, const ConvExtents& e, NSUInteger index, size_t* g);

// The taps k in [*begin, *end) of a forward convolution whose input position
// base + k * dilation lies in [0, extent).
inline void ConvTapRange(int64_t base, int64_t dilation, int64_t kernel, int64_t extent, int64_t* begin,
                         int64_t* end) {
    int64_t first = base < 0 ? (-base + dilation - 1) / dilation : 0;
    int64_t last = base >= extent ? 0 : (extent - 1 - base) / dilation + 1;
    if (last > kernel) {
        last = kernel;
    }
    *begin = first;
    *end = first < last ? last : first;
}

// The taps of a transposed convolution that reach output position `o` along
// one axis: tap k reads input (o + pad - k * dilation) / stride when that is
// a whole position inside the input. They are `count` taps k, k +
// kernel_delta, ..., reading inputs i, i - input_delta, ...
struct DeconvAxisTaps {
    int64_t k = 0;
    int64_t i = 0;
    int64_t count = 0;
};

// With the steps of a record that CheckDeconvSteps accepted.
inline DeconvAxisTaps DeconvTapsOf(int64_t o, int64_t pad, int64_t stride, int64_t dilation, int64_t kernel_delta,
                                   int64_t input_delta, int64_t kernel, int64_t extent) {
    DeconvAxisTaps taps;
    const int64_t z = o + pad;
    // The reaching taps repeat every kernel_delta: the first lies below it.
    int64_t k = 0;
    for (; k < kernel && k < kernel_delta; ++k) {
        const int64_t v = z - k * dilation;
        if (v < 0) {
            return taps;
        }
        if (v % stride == 0) {
            break;
        }
    }
    if (k >= kernel || k >= kernel_delta) {
        return taps;
    }
    int64_t i = (z - k * dilation) / stride;
    // Inputs beyond the last position are skipped: they fall as k grows.
    const int64_t skip = i >= extent ? (i - extent + input_delta) / input_delta : 0;
    k += skip * kernel_delta;
    i -= skip * input_delta;
    if (k >= kernel || i < 0) {
        return taps;
    }
    const int64_t by_kernel = (kernel - k + kernel_delta - 1) / kernel_delta;
    const int64_t by_input = i / input_delta + 1;
    taps.k = k;
    taps.i = i;
    taps.count = by_kernel < by_input ? by_kernel : by_input;
    return taps;
}

// False, with the group failed, unless the record's deltas are those of its
// strides and dilations: kernel_delta = lcm(stride, dilation) / dilation and
// input_delta = lcm(stride, dilation) / stride on each axis.
bool CheckDeconvSteps(KernelGroup& group, const ConvExtents& e);

// Float copies of `count` halves in this thread's scratch slot (0 or 1),
// valid until the slot is asked for again. The slots are kept across calls,
// so a kernel allocates only when it meets a larger block than before.
const float* WidenHalves(int slot, const uint16_t* source, size_t count);

inline Float4 LoadFloat4(const float* source) {
    Float4 lanes;
    std::memcpy(&lanes, source, sizeof(lanes));
    return lanes;
}

// Four half lanes widened.
inline Float4 LoadHalf4(const uint16_t* source) {
    return Float4{HalfToFloat(source[0]), HalfToFloat(source[1]), HalfToFloat(source[2]), HalfToFloat(source[3])};
}

// Float copies of `blocks` 4 x 4 weight blocks stored [o][i] (GOIHW16), each
// transposed to [i][o] for MultiplyAdd4x4, in this thread's scratch slot.
const float* WidenBlocksTransposed(int slot, const uint16_t* source, size_t blocks);

// The float weights of one block index (an output slice or quad) in scratch
// slot 0, widened again only when the index changes: a group's threads walk
// the grid one such index at a time.
class WidenedWeights {
public:
    // `transposed`: 4 x 4 blocks through WidenBlocksTransposed, else plain
    // halves through WidenHalves; `block` counts halves.
    WidenedWeights(const uint16_t* weights, size_t block, bool transposed)
        : weights_(weights), block_(block), transposed_(transposed) {}

    const float* At(size_t index) {
        if (index != index_) {
            const uint16_t* source = weights_ + index * block_;
            floats_ = transposed_ ? WidenBlocksTransposed(0, source, block_ / 16) : WidenHalves(0, source, block_);
            index_ = index;
        }
        return floats_;
    }

private:
    const uint16_t* weights_;
    size_t block_;
    bool transposed_;
    size_t index_ = SIZE_MAX;
    const float* floats_ = nullptr;
};

// The first `lanes` bias values from `bias` in float lanes, zeros without a bias.
inline Float4 BiasLanes(const uint16_t* bias, bool has_bias, size_t lanes) {
    Float4 acc = {0.0f, 0.0f, 0.0f, 0.0f};
    for (size_t lane = 0; has_bias && lane < lanes; ++lane) {
        acc[lane] = HalfToFloat(bias[lane]);
    }
    return acc;
}

// acc += w[i] * v[i] summed over the input lanes i in order, w one block
// [i][o] (four rows of output lanes).
inline void MultiplyAdd4x4(const float* w, Float4 v, Float4& acc) {
    acc += LoadFloat4(w) * v[0] + LoadFloat4(w + 4) * v[1] + LoadFloat4(w + 8) * v[2] + LoadFloat4(w + 12) * v[3];
}

// The four lanes, activated and narrowed.
inline void StoreActivated4(uint16_t* destination, Float4 acc, int32_t activation) {
    for (int lane = 0; lane < 4; ++lane) {
        StoreHalf(&destination[lane], ConvActivate(acc[lane], activation));
    }
}

}  // namespace mtl_standin

#endif  // PLATFORM_METAL_KERNELS_CONV_KERNEL_KIT_H_
