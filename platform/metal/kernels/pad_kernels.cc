// Pad and PadV2 of NC4HW4 half blobs along width, height and channels: input
// 0 at index 0, output 0 at index 1, MetalPadParams at 2, on the grid
// (output_width, output_height, batch * output_slice). The output's channel
// count is input_channel + c_begin + c_end; lanes past it are written zero.

#include <cstdint>

#include "platform/metal/kernels/kernel_kit.h"
#include "platform/metal/kernels/metal_kernel_records.h"

namespace mtl_standin {

namespace {

enum class PadMode {
    kConstantQuads,  // channels move in whole quads (c_begin and input_channel multiples of 4)
    kConstant,
    kReflect,
};

struct PadExtents {
    size_t in_w = 0, in_h = 0, in_size = 0, in_slice = 0, in_c = 0;
    size_t out_w = 0, out_h = 0, out_size = 0, out_slice = 0, out_c = 0;
    size_t batch = 0;
    size_t w_begin = 0, w_end = 0, h_begin = 0, h_end = 0, c_begin = 0, c_end = 0;
};

// The mirror of an index one reflection away from [0, extent): the edge
// element itself is not repeated.
int64_t Reflect(int64_t index, int64_t extent) {
    if (index < 0) {
        return -index;
    }
    return index < extent ? index : 2 * (extent - 1) - index;
}

// What the mode needs of the record beyond the extents: quads that line up,
// or mirrors that stay inside the input (pads below the extent, an output no
// larger than the input and its pads).
bool PadModeFits(const PadExtents& e, PadMode mode) {
    if (mode == PadMode::kConstantQuads) {
        return e.c_begin % 4 == 0 && e.in_c % 4 == 0;
    }
    if (mode == PadMode::kReflect) {
        const size_t in[] = {e.in_w, e.in_h, e.in_c};
        const size_t begin[] = {e.w_begin, e.h_begin, e.c_begin};
        const size_t end[] = {e.w_end, e.h_end, e.c_end};
        const size_t out[] = {e.out_w, e.out_h, e.out_c};
        for (int axis = 0; axis < 3; ++axis) {
            if (in[axis] == 0 || begin[axis] >= in[axis] || end[axis] >= in[axis] ||
                out[axis] > in[axis] + begin[axis] + end[axis]) {
                return false;
            }
        }
    }
    return true;
}

template <PadMode mode>
void PadKernel(KernelGroup& group) {
    const MetalPadParams* record = group.Record<MetalPadParams>(2);
    BufferView<const uint16_t> input = group.Buffer<const uint16_t>(0);
    BufferView<uint16_t> output = group.Buffer<uint16_t>(1);
    if (!record || group.failed()) {
        return;
    }
    PadExtents e;
    if (!Extents(group, {{record->input_width, &e.in_w},
                         {record->input_height, &e.in_h},
                         {record->input_size, &e.in_size},
                         {record->input_slice, &e.in_slice},
                         {record->input_channel, &e.in_c},
                         {record->output_width, &e.out_w},
                         {record->output_height, &e.out_h},
                         {record->output_size, &e.out_size},
                         {record->output_slice, &e.out_slice},
                         {record->batch, &e.batch},
                         {record->w_begin, &e.w_begin},
                         {record->w_end, &e.w_end},
                         {record->h_begin, &e.h_begin},
                         {record->h_end, &e.h_end},
                         {record->c_begin, &e.c_begin},
                         {record->c_end, &e.c_end}})) {
        return;
    }
    // Every field is below 2^31: these sums and products of two fit.
    e.out_c = e.in_c + e.c_begin + e.c_end;
    if (e.in_slice < Slices(e.in_c) || e.in_size < e.in_w * e.in_h || e.out_size < e.out_w * e.out_h) {
        group.Fail("kernel %s: the record's sizes do not hold its extents", group.kernel().c_str());
        return;
    }
    if (!PadModeFits(e, mode)) {
        group.Fail("kernel %s: the pads do not fit the input", group.kernel().c_str());
        return;
    }
    if (!RequireElements(group, input, {e.batch, e.in_slice, e.in_size, 4}, "input") ||
        !RequireElements(group, output, {e.batch, e.out_slice, e.out_size, 4}, "output")) {
        return;
    }
    const uint16_t fill = FloatToHalf(record->value);
    const int64_t in_w = static_cast<int64_t>(e.in_w), in_h = static_cast<int64_t>(e.in_h);
    const int64_t in_c = static_cast<int64_t>(e.in_c);
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= e.out_w || grid.y >= e.out_h || e.out_slice == 0 || grid.z >= e.batch * e.out_slice) {
            return;
        }
        const size_t n = grid.z / e.out_slice, quad = grid.z % e.out_slice;
        int64_t iw = static_cast<int64_t>(grid.x) - static_cast<int64_t>(e.w_begin);
        int64_t ih = static_cast<int64_t>(grid.y) - static_cast<int64_t>(e.h_begin);
        if (mode == PadMode::kReflect) {
            iw = Reflect(iw, in_w);
            ih = Reflect(ih, in_h);
        }
        const bool plane_inside = iw >= 0 && iw < in_w && ih >= 0 && ih < in_h;
        const size_t to = Nc4hw4Offset(n, quad * 4, grid.y * e.out_w + grid.x, e.out_slice, e.out_size);
        for (size_t lane = 0; lane < 4; ++lane) {
            const size_t c = quad * 4 + lane;
            if (c >= e.out_c) {
                output.data[to + lane] = 0;
                continue;
            }
            int64_t ic = static_cast<int64_t>(c) - static_cast<int64_t>(e.c_begin);
            if (mode == PadMode::kReflect) {
                ic = Reflect(ic, in_c);
            }
            const bool inside = plane_inside && ic >= 0 && ic < in_c;
            output.data[to + lane] =
                inside ? input.data[Nc4hw4Offset(n, static_cast<size_t>(ic), static_cast<size_t>(ih * in_w + iw),
                                                 e.in_slice, e.in_size)]
                       : fill;
        }
    });
}

}  // namespace

MTL_STANDIN_KERNEL("pad_const_channel4", PadKernel<PadMode::kConstantQuads>);
MTL_STANDIN_KERNEL("pad_const_common", PadKernel<PadMode::kConstant>);
MTL_STANDIN_KERNEL("pad_reflect_common", PadKernel<PadMode::kReflect>);

}  // namespace mtl_standin
