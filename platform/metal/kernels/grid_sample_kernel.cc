// "grid_sample" on NC4HW4 halves.

#include <cmath>

#include "platform/metal/kernels/kernel_kit.h"
#include "platform/metal/kernels/metal_kernel_records.h"

namespace mtl_standin {

namespace {

// Input 0 [N, C, H, W] at 0, the sampling grid [N, Ho, Wo, 2] at 1 (an
// NC4HW4 blob whose channels are Ho and whose plane is Wo x 2), output 0 [N,
// C, Ho, Wo] at 2 and MetalDefaultParams at 3, on the grid (Ho x Wo, slices,
// N). Bilinear with zero padding and align_corners 0, as the CPU device
// samples: a grid point (u, v) in [-1, 1] is the input position
// ix = (u + 1) * W * 0.5 - 0.5, iy = (v + 1) * H * 0.5 - 0.5; each of the four
// neighbours inside the input contributes its value times its weight, summed
// north-west, north-east, south-west, south-east; a point a pixel or more
// outside (or not a number) gives 0. All four lanes of a quad are sampled.
void GridSample(KernelGroup& group) {
    const MetalDefaultParams* record = group.Record<MetalDefaultParams>(3);
    BufferView<const uint16_t> input = group.Buffer<const uint16_t>(0);
    BufferView<const uint16_t> grid = group.Buffer<const uint16_t>(1);
    BufferView<uint16_t> output = group.Buffer<uint16_t>(2);
    if (!record || group.failed()) {
        return;
    }
    size_t iw = 0, ih = 0, in_size = 0, in_slices = 0, ow = 0, oh = 0, out_size = 0, slices = 0, batch = 0;
    if (!Extents(group, {{record->input_width, &iw},
                         {record->input_height, &ih},
                         {record->input_size, &in_size},
                         {record->input_slice, &in_slices},
                         {record->output_width, &ow},
                         {record->output_height, &oh},
                         {record->output_size, &out_size},
                         {record->output_slice, &slices},
                         {record->batch, &batch}})) {
        return;
    }
    if (in_size != iw * ih || out_size != ow * oh || slices > in_slices || iw > INT32_MAX || ih > INT32_MAX) {
        group.Fail("kernel %s: inconsistent record", group.kernel().c_str());
        return;
    }
    const size_t grid_slices = Slices(oh);
    if (!RequireElements(group, input, {batch, in_slices, in_size, 4}, "input") ||
        !RequireElements(group, grid, {batch, grid_slices, ow * 2, 4}, "grid") ||
        !RequireElements(group, output, {batch, slices, out_size, 4}, "output")) {
        return;
    }
    const float w = static_cast<float>(iw), h = static_cast<float>(ih);
    const int width = static_cast<int>(iw), height = static_cast<int>(ih);
    group.ForEachThread([&](ThreadPosition at, ThreadPosition) {
        if (at.x >= out_size || at.y >= slices || at.z >= batch) {
            return;
        }
        const size_t n = at.z, y = at.x / ow, x = at.x % ow;
        const float u = HalfToFloat(grid.data[Nc4hw4Offset(n, y, x * 2, grid_slices, ow * 2)]);
        const float v = HalfToFloat(grid.data[Nc4hw4Offset(n, y, x * 2 + 1, grid_slices, ow * 2)]);
        const float ix = (u + 1) * w * 0.5f - 0.5f;
        const float iy = (v + 1) * h * 0.5f - 0.5f;
        uint16_t* out = output.data + Nc4hw4Offset(n, at.y * 4, at.x, slices, out_size);
        if (!(ix > -1.0f && ix < w && iy > -1.0f && iy < h)) {
            for (size_t lane = 0; lane < 4; ++lane) {
                StoreHalf(out + lane, 0.0f);
            }
            return;
        }
        const int x0 = static_cast<int>(std::floor(ix)), y0 = static_cast<int>(std::floor(iy));
        const int x1 = x0 + 1, y1 = y0 + 1;
        const float nw = (y1 - iy) * (x1 - ix), ne = (y1 - iy) * (ix - x0);
        const float sw = (iy - y0) * (x1 - ix), se = (iy - y0) * (ix - x0);
        const bool x0_in = x0 >= 0, x1_in = x1 < width, y0_in = y0 >= 0, y1_in = y1 < height;
        const uint16_t* quad = input.data + Nc4hw4Offset(n, at.y * 4, 0, in_slices, in_size);
        auto texel = [&](int yy, int xx, size_t lane) {
            return HalfToFloat(quad[(static_cast<size_t>(yy) * iw + static_cast<size_t>(xx)) * 4 + lane]);
        };
        for (size_t lane = 0; lane < 4; ++lane) {
            const float a = y0_in && x0_in ? texel(y0, x0, lane) * nw : 0.0f;
            const float b = y0_in && x1_in ? texel(y0, x1, lane) * ne : 0.0f;
            const float d = y1_in && x0_in ? texel(y1, x0, lane) * sw : 0.0f;
            const float e = y1_in && x1_in ? texel(y1, x1, lane) * se : 0.0f;
            StoreHalf(out + lane, e + (d + (b + (a + 0.0f))));
        }
    });
}

}  // namespace

MTL_STANDIN_KERNEL("grid_sample", GridSample);

}  // namespace mtl_standin
