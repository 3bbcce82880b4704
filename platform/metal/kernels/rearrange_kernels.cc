// Kernels that move, re-type or invert NC4HW4 elements without reducing
// them: input 0 at index 0, output 0 at index 1, the record at 2.
//   Casts (MetalCastParams), one thread per (position, slice, batch item) on
//   the grid (size, slice, batch), all four lanes converted:
//   "cast_same_bytes2" / "cast_same_bytes4" copy 16- / 32-bit elements,
//   "cast_int32_to_uint32" and "cast_uint32_to_int32" copy the bits,
//   "cast_ftype_to_int32" truncates halves toward zero (NaN 0, beyond int32
//   the nearest bound) and "cast_int32_to_ftype" rounds to the nearest half,
//   as the CPU device converts.
//   "tile" (MetalTileParams), one thread per output (position, slice, batch
//   item): element (n, c, h, w, d4, d5) takes input element (n mod N, c mod
//   C, h mod H, w mod W, d4 mod D4, d5 mod D5).
//   "channel_shuffle" (MetalShuffleParams), the same grid: output channel
//   b * group + a takes input channel a * channel_per_group + b.
//   "inverse" (the default record, share_channel the channel count), the
//   same grid over the four positions of a 2 x 2 plane: each channel's plane
//   (a b; c d) becomes (d -b; -c a) / (a d - b c), as the CPU device computes.
// Padding lanes are written 0 where the record has the channel count (tile,
// shuffle, inverse); the casts convert them like any other lane and, mapping
// 0 to 0, keep the 0 their input holds there (kernel_kit.h).

#include <cmath>
#include <cstdint>

#include "platform/metal/kernels/kernel_kit.h"
#include "platform/metal/kernels/metal_kernel_records.h"

namespace mtl_standin {

namespace {

// Elements of one size copied bit for bit.
template <typename T>
struct CopyBits {
    using Input = T;
    using Output = T;
    T operator()(T x) const { return x; }
};

struct HalfToInt32 {
    using Input = uint16_t;
    using Output = int32_t;
    int32_t operator()(uint16_t bits) const {
        const float x = HalfToFloat(bits);
        if (std::isnan(x)) {
            return 0;
        }
        if (x >= 2147483648.0f) {
            return INT32_MAX;
        }
        if (x <= -2147483648.0f) {
            return INT32_MIN;
        }
        return static_cast<int32_t>(x);
    }
};

struct Int32ToHalf {
    using Input = int32_t;
    using Output = uint16_t;
    uint16_t operator()(int32_t x) const { return FloatToHalf(static_cast<float>(x)); }
};

template <typename Op>
void CastKernel(KernelGroup& group) {
    const MetalCastParams* record = group.Record<MetalCastParams>(2);
    BufferView<const typename Op::Input> input = group.Buffer<const typename Op::Input>(0);
    BufferView<typename Op::Output> output = group.Buffer<typename Op::Output>(1);
    size_t batch = 0, slices = 0, size = 0;
    if (!record || group.failed() ||
        !Extents(group, {{record->batch, &batch}, {record->slice, &slices}, {record->size, &size}}) ||
        !RequireElements(group, input, {batch, slices, size, 4}, "input") ||
        !RequireElements(group, output, {batch, slices, size, 4}, "output")) {
        return;
    }
    const Op op;
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= size || grid.y >= slices || grid.z >= batch) {
            return;
        }
        const size_t at = Nc4hw4Offset(grid.z, grid.y * 4, grid.x, slices, size);
        for (size_t lane = 0; lane < 4; ++lane) {
            output.data[at + lane] = op(input.data[at + lane]);
        }
    });
}

// The output extents of a tile record and the input's, checked against each
// other: every output extent a whole number of input ones.
struct TilePlan {
    size_t batch = 0, channels = 0, height = 0, width = 0, dim4 = 0, dim5 = 0;  // output
    size_t in_batch = 0, in_channels = 0, in_height = 0, in_width = 0, in_dim4 = 0, in_dim5 = 0;
    size_t slices = 0, size = 0, in_slices = 0, in_plane = 0;
};

bool ReadTilePlan(KernelGroup& group, const MetalTileParams& r, TilePlan* p) {
    size_t out_width = 0, in_size = 0, repeat_w = 0, repeat_c = 0, repeat_n = 0, repeat_4 = 0, repeat_5 = 0;
    if (!Extents(group, {{r.output_batch, &p->batch},     {r.output_channel, &p->channels},
                         {r.output_height, &p->height},   {r.output_width, &out_width},
                         {r.output_dim4, &p->dim4},       {r.output_dim5, &p->dim5},
                         {r.output_slice, &p->slices},    {r.output_size, &p->size},
                         {r.input_channel, &p->in_channels}, {r.input_height, &p->in_height},
                         {r.input_width, &p->in_width},   {r.input_dim4, &p->in_dim4},
                         {r.input_dim5, &p->in_dim5},     {r.input_slice, &p->in_slices},
                         {r.input_size, &in_size},        {r.repeat_width, &repeat_w},
                         {r.repeat_channel, &repeat_c},   {r.repeat_batch, &repeat_n},
                         {r.repeat_dim4, &repeat_4},      {r.repeat_dim5, &repeat_5}})) {
        return false;
    }
    size_t deep = 0, width = 0, channels = 0, dim4 = 0, dim5 = 0, plane = 0, in_face = 0, in_plane = 0;
    const bool sound =
        p->in_height > 0 && repeat_n > 0 && CheckedProduct({p->dim4, p->dim5}, &deep) &&
        CheckedProduct({p->in_width, repeat_w, deep}, &width) && width == out_width &&
        CheckedProduct({p->in_channels, repeat_c}, &channels) && channels == p->channels &&
        CheckedProduct({p->in_dim4, repeat_4}, &dim4) && dim4 == p->dim4 &&
        CheckedProduct({p->in_dim5, repeat_5}, &dim5) && dim5 == p->dim5 && p->batch % repeat_n == 0 &&
        p->height % p->in_height == 0 && CheckedProduct({out_width, p->height}, &plane) && plane == p->size &&
        CheckedProduct({p->in_width, p->in_height}, &in_face) && in_face == in_size &&
        p->slices == Slices(p->channels) && p->in_slices == Slices(p->in_channels) &&
        CheckedProduct({in_size, p->in_dim4, p->in_dim5}, &in_plane);
    if (!sound) {
        group.Fail("kernel %s: record extents disagree", group.kernel().c_str());
        return false;
    }
    p->in_batch = p->batch / repeat_n;
    p->in_plane = in_plane;
    p->width = out_width / (deep > 0 ? deep : 1);
    return true;
}

void TileKernel(KernelGroup& group) {
    const MetalTileParams* record = group.Record<MetalTileParams>(2);
    BufferView<const uint16_t> input = group.Buffer<const uint16_t>(0);
    BufferView<uint16_t> output = group.Buffer<uint16_t>(1);
    TilePlan p;
    if (!record || group.failed() || !ReadTilePlan(group, *record, &p) ||
        !RequireElements(group, input, {p.in_batch, p.in_slices, p.in_plane, 4}, "input") ||
        !RequireElements(group, output, {p.batch, p.slices, p.size, 4}, "output")) {
        return;
    }
    const size_t deep = p.dim4 * p.dim5, per_row = p.width * deep;
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= p.size || grid.y >= p.slices || grid.z >= p.batch) {
            return;
        }
        // The output position as (h, w, d4, d5), d5 fastest.
        const size_t h = grid.x / per_row, w = grid.x % per_row / deep, d4 = grid.x % deep / p.dim5,
                     d5 = grid.x % p.dim5;
        const size_t from = (((h % p.in_height) * p.in_width + w % p.in_width) * p.in_dim4 + d4 % p.in_dim4) *
                                p.in_dim5 +
                            d5 % p.in_dim5;
        const size_t to = Nc4hw4Offset(grid.z, grid.y * 4, grid.x, p.slices, p.size);
        for (size_t lane = 0; lane < 4; ++lane) {
            const size_t c = grid.y * 4 + lane;
            output.data[to + lane] =
                c < p.channels ? input.data[Nc4hw4Offset(grid.z % p.in_batch, c % p.in_channels, from, p.in_slices,
                                                         p.in_plane)]
                               : FloatToHalf(0.0f);
        }
    });
}

void ChannelShuffleKernel(KernelGroup& group) {
    const MetalShuffleParams* record = group.Record<MetalShuffleParams>(2);
    BufferView<const uint16_t> input = group.Buffer<const uint16_t>(0);
    BufferView<uint16_t> output = group.Buffer<uint16_t>(1);
    size_t channels = 0, size = 0, slices = 0, groups = 0, per_group = 0, batch = 0;
    if (!record || group.failed() ||
        !Extents(group, {{record->input_channel, &channels},
                         {record->input_size, &size},
                         {record->input_slice, &slices},
                         {record->group, &groups},
                         {record->channel_per_group, &per_group},
                         {record->batch, &batch}})) {
        return;
    }
    if (groups == 0 || groups * per_group != channels || slices != Slices(channels) ||
        record->output_size != record->input_size || record->output_slice != record->input_slice) {
        group.Fail("kernel %s: record extents disagree", group.kernel().c_str());
        return;
    }
    if (!RequireElements(group, input, {batch, slices, size, 4}, "input") ||
        !RequireElements(group, output, {batch, slices, size, 4}, "output")) {
        return;
    }
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= size || grid.y >= slices || grid.z >= batch) {
            return;
        }
        const size_t to = Nc4hw4Offset(grid.z, grid.y * 4, grid.x, slices, size);
        for (size_t lane = 0; lane < 4; ++lane) {
            const size_t c = grid.y * 4 + lane;
            const size_t from = c % groups * per_group + c / groups;
            output.data[to + lane] = c < channels ? input.data[Nc4hw4Offset(grid.z, from, grid.x, slices, size)]
                                                  : FloatToHalf(0.0f);
        }
    });
}

void InverseKernel(KernelGroup& group) {
    const MetalDefaultParams* record = group.Record<MetalDefaultParams>(2);
    BufferView<const uint16_t> input = group.Buffer<const uint16_t>(0);
    BufferView<uint16_t> output = group.Buffer<uint16_t>(1);
    size_t size = 0, slices = 0, batch = 0, channels = 0;
    if (!record || group.failed() ||
        !Extents(group, {{record->output_size, &size},
                         {record->output_slice, &slices},
                         {record->batch, &batch},
                         {record->share_channel, &channels}})) {
        return;
    }
    if (record->input_width != 2 || record->input_height != 2 || record->output_width != 2 ||
        record->output_height != 2 || size != 4 || record->input_size != 4 || record->input_slice != record->output_slice ||
        slices != Slices(channels)) {
        group.Fail("kernel %s: record does not describe 2 x 2 planes", group.kernel().c_str());
        return;
    }
    if (!RequireElements(group, input, {batch, slices, size, 4}, "input") ||
        !RequireElements(group, output, {batch, slices, size, 4}, "output")) {
        return;
    }
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= size || grid.y >= slices || grid.z >= batch) {
            return;
        }
        for (size_t lane = 0; lane < 4; ++lane) {
            const size_t c = grid.y * 4 + lane;
            auto at = [&](size_t i) { return LoadHalf(&input.data[Nc4hw4Offset(grid.z, c, i, slices, size)]); };
            float value = 0.0f;
            if (c < channels) {
                const float a = at(0), b = at(1), cc = at(2), d = at(3);
                const float f = 1.0f / (a * d - b * cc);
                const float entries[4] = {d * f, -b * f, -cc * f, f * a};
                value = entries[grid.x];
            }
            StoreHalf(&output.data[Nc4hw4Offset(grid.z, c, grid.x, slices, size)], value);
        }
    });
}

}  // namespace

MTL_STANDIN_KERNEL("cast_same_bytes2", (CastKernel<CopyBits<uint16_t>>));
MTL_STANDIN_KERNEL("cast_same_bytes4", (CastKernel<CopyBits<uint32_t>>));
MTL_STANDIN_KERNEL("cast_ftype_to_int32", CastKernel<HalfToInt32>);
MTL_STANDIN_KERNEL("cast_int32_to_ftype", CastKernel<Int32ToHalf>);
MTL_STANDIN_KERNEL("cast_int32_to_uint32", (CastKernel<CopyBits<uint32_t>>));
MTL_STANDIN_KERNEL("cast_uint32_to_int32", (CastKernel<CopyBits<uint32_t>>));
MTL_STANDIN_KERNEL("tile", TileKernel);
MTL_STANDIN_KERNEL("channel_shuffle", ChannelShuffleKernel);
MTL_STANDIN_KERNEL("inverse", InverseKernel);

}  // namespace mtl_standin
