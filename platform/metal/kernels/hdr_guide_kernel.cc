// "hdr_guide" on NC4HW4 halves.

#include <cmath>

#include "platform/metal/kernels/kernel_kit.h"
#include "platform/metal/kernels/metal_kernel_records.h"

namespace mtl_standin {

namespace {

// Input 0 (three channels used) at 0, output 0 (one channel) at 1,
// MetalDefaultParams at 2, then the half weights laid out for four-lane
// reads: the 4 x 4 colour-matrix tile W (entry o * 4 + i) at 3, the bias B at
// 4, the slopes S and shifts T (vector k holds the three channels' k-th
// value) at 5 and 6, and (P0, P1, P2, p) at 7. On the grid (size, output
// slices * batch), each pixel of slice 0 gets, in the CPU device's order,
// m_c = ((W[c][0] x0 + W[c][1] x1) + W[c][2] x2) + B[c],
// s_c = sum over k rising of max(0, m_c - T[c][k]) * S[c][k],
// g = ((s1 P1 + s0 P0) + s2 P2) + p, clamped to [0, 1], in lane 0; lanes 1-3
// and every later slice are 0.
void HdrGuide(KernelGroup& group) {
    const MetalDefaultParams* record = group.Record<MetalDefaultParams>(2);
    BufferView<const uint16_t> input = group.Buffer<const uint16_t>(0);
    BufferView<uint16_t> output = group.Buffer<uint16_t>(1);
    BufferView<const uint16_t> matrix = group.Buffer<const uint16_t>(3);
    BufferView<const uint16_t> matrix_bias = group.Buffer<const uint16_t>(4);
    BufferView<const uint16_t> slopes = group.Buffer<const uint16_t>(5);
    BufferView<const uint16_t> shifts = group.Buffer<const uint16_t>(6);
    BufferView<const uint16_t> projection = group.Buffer<const uint16_t>(7);
    if (!record || group.failed()) {
        return;
    }
    size_t in_size = 0, in_slices = 0, size = 0, slices = 0, batch = 0;
    if (!Extents(group, {{record->input_size, &in_size},
                         {record->input_slice, &in_slices},
                         {record->output_size, &size},
                         {record->output_slice, &slices},
                         {record->batch, &batch}})) {
        return;
    }
    if (in_size != size || in_slices < 1) {
        group.Fail("kernel %s: the input does not cover the output", group.kernel().c_str());
        return;
    }
    if (!RequireElements(group, input, {batch, in_slices, size, 4}, "input") ||
        !RequireElements(group, output, {batch, slices, size, 4}, "output") ||
        !group.Require(matrix, 16, "colour matrix") || !group.Require(matrix_bias, 4, "colour bias") ||
        !group.Require(slopes, 16, "slopes") || !group.Require(shifts, 16, "shifts") ||
        !group.Require(projection, 4, "projection")) {
        return;
    }
    float w[16], b[4], s[16], t[16], p[4];
    for (size_t i = 0; i < 16; ++i) {
        w[i] = HalfToFloat(matrix.data[i]);
        s[i] = HalfToFloat(slopes.data[i]);
        t[i] = HalfToFloat(shifts.data[i]);
    }
    for (size_t i = 0; i < 4; ++i) {
        b[i] = HalfToFloat(matrix_bias.data[i]);
        p[i] = HalfToFloat(projection.data[i]);
    }
    group.ForEachThread([&](ThreadPosition at, ThreadPosition) {
        if (at.x >= size || at.y >= slices * batch) {
            return;
        }
        const size_t n = at.y / slices, slice = at.y % slices;
        uint16_t* out = output.data + Nc4hw4Offset(n, slice * 4, at.x, slices, size);
        for (size_t lane = 0; lane < 4; ++lane) {
            out[lane] = 0;
        }
        if (slice != 0) {
            return;
        }
        const uint16_t* pixel = input.data + Nc4hw4Offset(n, 0, at.x, in_slices, size);
        const float x0 = HalfToFloat(pixel[0]), x1 = HalfToFloat(pixel[1]), x2 = HalfToFloat(pixel[2]);
        float curve[3];
        for (size_t c = 0; c < 3; ++c) {
            const float m = ((w[c * 4] * x0 + w[c * 4 + 1] * x1) + w[c * 4 + 2] * x2) + b[c];
            float sum = 0.0f;
            for (size_t k = 0; k < 4; ++k) {
                sum += std::fmax(0.0f, m - t[k * 4 + c]) * s[k * 4 + c];
            }
            curve[c] = sum;
        }
        const float g = ((curve[1] * p[1] + curve[0] * p[0]) + curve[2] * p[2]) + p[3];
        StoreHalf(out, g < 0.0f ? 0.0f : (g > 1.0f ? 1.0f : g));
    });
}

}  // namespace

MTL_STANDIN_KERNEL("hdr_guide", HdrGuide);

}  // namespace mtl_standin
