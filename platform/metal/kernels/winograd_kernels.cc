// Winograd F(2 x 2, 3 x 3) in three passes over one image, with the
// transforms of the engine's generator for unit 2, kernel 3 and points 0, 1,
// -1 (its G is unscaled, so the input transform carries the halves):
//   B^T = [1 0 -1 0; 0 1/2 1/2 0; 0 -1/2 1/2 0; 0 -1 0 1],
//   A^T = [1 1 1 0; 0 1 -1 1],
// and Y = A^T ((G g G^T) . (B^T d B)) A for each 2 x 2 output tile of a
// 4 x 4 input neighbourhood d, summed over the input channels.
//
// The passes agree on two half buffers, tiles counted t = row * unit_width +
// column and grouped by four (tiles4 groups):
//   transformed source, point p, tile t, input channel c at
//     ((p * tiles4 + t / 4) * input_slice + c / 4) * 16 + (t % 4) * 4 + c % 4;
//   product, point p, tile t, output channel o at
//     ((p * output_slice + o / 4) * tiles4 + t / 4) * 16 + (t % 4) * 4 + o % 4.
// The transformed weight (from the engine) holds point p, output channel o,
// input channel c at ((p * output_slice + o / 4) * input_slice + c / 4) * 16 +
// (c % 4) * 4 + o % 4.
//
// "winograd_transform_source2_3_1": input 0, transformed source 1,
//   MetalWinogradParams 2; grid (unit_width, unit_height, input slices).
// "matmul4x4": transformed source 0, product 1, transformed weight 2,
//   MetalMatMul4x4Params 3; grid (tiles4, output slices, points).
// "winograd_transform_dest2_3_1": product 0, output 1, bias 2,
//   MetalWinogradParams 3; grid (unit_width, unit_height, output slices);
//   bias, then the activation; a tile's pixels beyond the output are not
//   written.

#include "platform/metal/kernels/conv_kernel_kit.h"

namespace mtl_standin {

namespace {

struct WinogradExtents {
    size_t in_w = 0, in_h = 0, in_plane = 0, in_slices = 0;
    size_t out_w = 0, out_h = 0, out_plane = 0, out_slices = 0;
    size_t unit_w = 0, unit_h = 0, tiles4 = 0;
    int64_t pad_x = 0, pad_y = 0;
};

bool ReadWinogradExtents(KernelGroup& group, const MetalWinogradParams& r, WinogradExtents* e) {
    size_t batch = 0;
    if (!Extents(group, {{r.input_width, &e->in_w},
                         {r.input_height, &e->in_h},
                         {r.input_size, &e->in_plane},
                         {r.input_slice, &e->in_slices},
                         {r.output_width, &e->out_w},
                         {r.output_height, &e->out_h},
                         {r.output_size, &e->out_plane},
                         {r.output_slice, &e->out_slices},
                         {r.batch, &batch},
                         {r.unit_width, &e->unit_w},
                         {r.unit_height, &e->unit_h}})) {
        return false;
    }
    if (static_cast<uint64_t>(e->in_w) * e->in_h != e->in_plane ||
        static_cast<uint64_t>(e->out_w) * e->out_h != e->out_plane || r.unit != 2 ||
        e->unit_w * 2 < e->out_w || e->unit_h * 2 < e->out_h) {
        group.Fail("kernel %s: tiles or sizes of its record do not fit", group.kernel().c_str());
        return false;
    }
    e->tiles4 = (e->unit_w * e->unit_h + 3) / 4;
    e->pad_x = r.pad_x;
    e->pad_y = r.pad_y;
    return true;
}

// t = B^T d B, four lanes at once, d and t row-major 4 x 4.
void TransformSource(const Float4* d, Float4* t) {
    Float4 rows[16];
    for (int c = 0; c < 4; ++c) {
        rows[0 * 4 + c] = d[0 * 4 + c] - d[2 * 4 + c];
        rows[1 * 4 + c] = 0.5f * (d[1 * 4 + c] + d[2 * 4 + c]);
        rows[2 * 4 + c] = 0.5f * (d[2 * 4 + c] - d[1 * 4 + c]);
        rows[3 * 4 + c] = d[3 * 4 + c] - d[1 * 4 + c];
    }
    for (int r = 0; r < 4; ++r) {
        const Float4* m = rows + r * 4;
        t[r * 4 + 0] = m[0] - m[2];
        t[r * 4 + 1] = 0.5f * (m[1] + m[2]);
        t[r * 4 + 2] = 0.5f * (m[2] - m[1]);
        t[r * 4 + 3] = m[3] - m[1];
    }
}

// y = A^T m A, four lanes at once, m row-major 4 x 4, y row-major 2 x 2.
void TransformDest(const Float4* m, Float4* y) {
    Float4 rows[8];
    for (int c = 0; c < 4; ++c) {
        rows[0 * 4 + c] = m[0 * 4 + c] + m[1 * 4 + c] + m[2 * 4 + c];
        rows[1 * 4 + c] = m[1 * 4 + c] - m[2 * 4 + c] + m[3 * 4 + c];
    }
    for (int r = 0; r < 2; ++r) {
        const Float4* v = rows + r * 4;
        y[r * 2 + 0] = v[0] + v[1] + v[2];
        y[r * 2 + 1] = v[1] - v[2] + v[3];
    }
}

void WinogradTransformSource(KernelGroup& group) {
    const MetalWinogradParams* record = group.Record<MetalWinogradParams>(2);
    BufferView<const uint16_t> input = group.Buffer<const uint16_t>(0);
    BufferView<uint16_t> source = group.Buffer<uint16_t>(1);
    WinogradExtents e;
    if (!record || group.failed() || !ReadWinogradExtents(group, *record, &e)) {
        return;
    }
    if (!RequireElements(group, input, {e.in_slices, e.in_plane, 4}, "input") ||
        !RequireElements(group, source, {16, e.tiles4, e.in_slices, 16}, "transformed source")) {
        return;
    }
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= e.unit_w || grid.y >= e.unit_h || grid.z >= e.in_slices) {
            return;
        }
        // The neighbourhood, 0 outside the input.
        Float4 d[16] = {};
        const uint16_t* plane = input.data + grid.z * e.in_plane * 4;
        for (int r = 0; r < 4; ++r) {
            const int64_t y = static_cast<int64_t>(grid.y) * 2 - e.pad_y + r;
            if (y < 0 || y >= static_cast<int64_t>(e.in_h)) {
                continue;
            }
            for (int c = 0; c < 4; ++c) {
                const int64_t x = static_cast<int64_t>(grid.x) * 2 - e.pad_x + c;
                if (x < 0 || x >= static_cast<int64_t>(e.in_w)) {
                    continue;
                }
                d[r * 4 + c] = LoadHalf4(plane + (static_cast<size_t>(y) * e.in_w + static_cast<size_t>(x)) * 4);
            }
        }
        const size_t tile = grid.y * e.unit_w + grid.x;
        Float4 t[16];
        TransformSource(d, t);
        for (size_t p = 0; p < 16; ++p) {
            uint16_t* lanes = source.data + ((p * e.tiles4 + tile / 4) * e.in_slices + grid.z) * 16 + (tile % 4) * 4;
            for (int lane = 0; lane < 4; ++lane) {
                StoreHalf(&lanes[lane], t[p][lane]);
            }
        }
    });
}

void MatMul4x4(KernelGroup& group) {
    const MetalMatMul4x4Params* record = group.Record<MetalMatMul4x4Params>(3);
    BufferView<const uint16_t> source = group.Buffer<const uint16_t>(0);
    BufferView<uint16_t> product = group.Buffer<uint16_t>(1);
    BufferView<const uint16_t> weights = group.Buffer<const uint16_t>(2);
    size_t tiles4 = 0, out_slices = 0, in_slices = 0, points = 0;
    if (!record || group.failed() || !Extents(group, {{record->tile_slice, &tiles4},
                                                      {record->output_slice, &out_slices},
                                                      {record->input_slice, &in_slices},
                                                      {record->points, &points}})) {
        return;
    }
    if (!RequireElements(group, source, {points, tiles4, in_slices, 16}, "transformed source") ||
        !RequireElements(group, product, {points, out_slices, tiles4, 16}, "product") ||
        !RequireElements(group, weights, {points, out_slices, in_slices, 16}, "weights")) {
        return;
    }
    const size_t block = in_slices * 16;
    WidenedWeights widened(weights.data, block, false);
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= tiles4 || grid.y >= out_slices || grid.z >= points) {
            return;
        }
        const float* w = widened.At(grid.z * out_slices + grid.y);
        // acc[tile] over the input quads: source lanes [tile][c], weights [c][o].
        Float4 acc[4] = {};
        const uint16_t* tiles = source.data + (grid.z * tiles4 + grid.x) * in_slices * 16;
        for (size_t s = 0; s < in_slices; ++s) {
            const float* ws = w + s * 16;
            for (int t = 0; t < 4; ++t) {
                MultiplyAdd4x4(ws, LoadHalf4(tiles + s * 16 + t * 4), acc[t]);
            }
        }
        uint16_t* out = product.data + ((grid.z * out_slices + grid.y) * tiles4 + grid.x) * 16;
        for (int t = 0; t < 4; ++t) {
            for (int o = 0; o < 4; ++o) {
                StoreHalf(&out[t * 4 + o], acc[t][o]);
            }
        }
    });
}

void WinogradTransformDest(KernelGroup& group) {
    const MetalWinogradParams* record = group.Record<MetalWinogradParams>(3);
    BufferView<const uint16_t> product = group.Buffer<const uint16_t>(0);
    BufferView<uint16_t> output = group.Buffer<uint16_t>(1);
    BufferView<const uint16_t> bias = group.Buffer<const uint16_t>(2);
    WinogradExtents e;
    if (!record || group.failed() || !ReadWinogradExtents(group, *record, &e)) {
        return;
    }
    const bool has_bias = record->has_bias != 0;
    if (!RequireElements(group, product, {16, e.out_slices, e.tiles4, 16}, "product") ||
        !RequireElements(group, output, {e.out_slices, e.out_plane, 4}, "output") ||
        (has_bias && !RequireElements(group, bias, {e.out_slices, 4}, "bias"))) {
        return;
    }
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= e.unit_w || grid.y >= e.unit_h || grid.z >= e.out_slices) {
            return;
        }
        const size_t tile = grid.y * e.unit_w + grid.x;
        const Float4 b = has_bias ? LoadHalf4(bias.data + grid.z * 4) : Float4{0.0f, 0.0f, 0.0f, 0.0f};
        Float4 m[16], y[4];
        for (size_t p = 0; p < 16; ++p) {
            m[p] = LoadHalf4(product.data + ((p * e.out_slices + grid.z) * e.tiles4 + tile / 4) * 16 + (tile % 4) * 4);
        }
        TransformDest(m, y);
        for (size_t dy = 0; dy < 2; ++dy) {
            const size_t oy = grid.y * 2 + dy;
            for (size_t dx = 0; dx < 2; ++dx) {
                const size_t ox = grid.x * 2 + dx;
                if (oy >= e.out_h || ox >= e.out_w) {
                    continue;
                }
                uint16_t* pixel = output.data + (grid.z * e.out_plane + oy * e.out_w + ox) * 4;
                StoreActivated4(pixel, y[dy * 2 + dx] + b, record->activation);
            }
        }
    });
}

}  // namespace

MTL_STANDIN_KERNEL("winograd_transform_source2_3_1", WinogradTransformSource);
MTL_STANDIN_KERNEL("matmul4x4", MatMul4x4);
MTL_STANDIN_KERNEL("winograd_transform_dest2_3_1", WinogradTransformDest);

}  // namespace mtl_standin
