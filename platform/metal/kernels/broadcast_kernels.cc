// Two-operand element-wise kernels: operand 0 at index 0, operand 1 at 1,
// output 0 at 2, MetalBroadcastParams at 3, one thread per (position, slice,
// batch item) on the grid (output_size, output_slice, batch).
//   "<op>_normal": both operands have the output's shape.
//   "<op>_broadcast": operand k has dims (C, H, W[, D]) from its words, a dim
//   of 1 repeating along the output's; its batch is the output's for
//   broadcast types 0, 9 and kMetalBroadcastOwnBatch, else 1. The output's dims are the operands'
//   larger extents, and must fill its plane.
// Values are widened to float, combined as the CPU device combines them
// (a the first operand, b the second) and narrowed on store; lanes past the
// output's channels (the larger operand channel count) are written 0
// (StoreQuadLanes).
//
// A kind is an op struct with `float operator()(float a, float b) const` and
// two registrations, "<op>_normal" and "<op>_broadcast".
//
// "hard_swish" (MetalHardSwishParams at 3, the output's channel count as
// one int32 at 4, on the same grid) computes x0 * clamp(x1 * alpha + beta,
// 0, 1) as the CPU device does (a NaN inside the clamp gives 1, a zero gate
// 0 even for an infinite x0), each operand
// read by its broadcast code against the output (N, C, H, W): 0 its shape, 3
// one batch item, 2 one value per channel, 1 one value, 4 one plane of a
// single channel, 5 one row of W; padding lanes are written 0.

#include <algorithm>

#include "krn/utils/nan_rule.h"
#include "platform/metal/kernels/kernel_kit.h"
#include "platform/metal/kernels/metal_kernel_records.h"

namespace mtl_standin {

namespace {

struct MulOp {
    float operator()(float a, float b) const { return a * b; }
};
struct DivOp {
    float operator()(float a, float b) const { return a / b; }
};
// The smaller and the larger, NaN where either operand is NaN (the engine's
// NaN rule).
struct MinOp {
    float operator()(float a, float b) const { return krni::KeepNanMin(a, b); }
};

struct AddOp {
    float operator()(float a, float b) const { return a + b; }
};
struct SubOp {
    float operator()(float a, float b) const { return a - b; }
};
struct MaxOp {
    float operator()(float a, float b) const { return krni::KeepNanMax(a, b); }
};

// One operand as the kernel walks it: its extents and the batch it has.
struct Operand {
    BufferView<const uint16_t> data;
    size_t channel = 0, height = 0, width = 0, depth = 0;
    size_t slices = 0, plane = 0, batch = 0;

    // True when every dim is 1 or the output's.
    bool Fits(size_t out_channel, size_t out_height, size_t out_width, size_t out_depth) const {
        return (channel == 1 || channel == out_channel) && (height == 1 || height == out_height) &&
               (width == 1 || width == out_width) && (depth == 1 || depth == out_depth);
    }
    // The element at output coordinates, each repeated along a dim of 1.
    float At(size_t n, size_t c, size_t h, size_t w, size_t d) const {
        const size_t position = ((height == 1 ? 0 : h) * width + (width == 1 ? 0 : w)) * depth + (depth == 1 ? 0 : d);
        return LoadHalf(&data.data[Nc4hw4Offset(batch == 1 ? 0 : n, channel == 1 ? 0 : c, position, slices, plane)]);
    }
};

// Operand k's extents from the record; false (the group failed) when they
// contradict its size word or its binding is short.
bool ReadOperand(KernelGroup& group, const MetalBroadcastParams& record, int k, size_t output_batch,
                 Operand* operand) {
    const int32_t* dims = k == 0 ? record.input0_dims : record.input1_dims;
    const int32_t type = k == 0 ? record.input0_broadcast_type : record.input1_broadcast_type;
    size_t size = 0;
    if (!Extents(group, {{k == 0 ? record.input0_size : record.input1_size, &size},
                         {dims[0], &operand->channel},
                         {dims[1], &operand->height},
                         {dims[2], &operand->width},
                         {dims[3], &operand->depth}})) {
        return false;
    }
    size_t plane = 0;
    if (!CheckedProduct({operand->height, operand->width, operand->depth}, &plane) || plane != size) {
        group.Fail("kernel %s: operand %d dims disagree with its size", group.kernel().c_str(), k);
        return false;
    }
    operand->data = group.Buffer<const uint16_t>(static_cast<NSUInteger>(k));
    operand->slices = Slices(operand->channel);
    operand->plane = plane;
    operand->batch = type == 0 || type == 9 || type == kMetalBroadcastOwnBatch ? output_batch : 1;
    return RequireElements(group, operand->data, {operand->batch, operand->slices, plane, 4},
                           k == 0 ? "operand 0" : "operand 1");
}

template <typename Op, bool kBroadcast>
void BroadcastKernel(KernelGroup& group) {
    const MetalBroadcastParams* record = group.Record<MetalBroadcastParams>(3);
    BufferView<uint16_t> output = group.Buffer<uint16_t>(2);
    size_t size = 0, slices = 0, batch = 0, height = 0, width = 0;
    if (!record || group.failed() ||
        !Extents(group, {{record->output_size, &size},
                         {record->output_slice, &slices},
                         {record->batch, &batch},
                         {record->output_height, &height},
                         {record->output_width, &width}})) {
        return;
    }
    Operand a, b;
    if (!ReadOperand(group, *record, 0, batch, &a) || !ReadOperand(group, *record, 1, batch, &b)) {
        return;
    }
    // The output's dims; a normal operand has them all, batch included.
    const size_t channels = std::max(a.channel, b.channel);
    const size_t out_width = std::max(a.width, b.width), depth = std::max(a.depth, b.depth);
    size_t plane = 0;
    if (!CheckedProduct({height, width}, &plane) || plane != size || std::max(a.height, b.height) != height ||
        out_width * depth != width || Slices(channels) != slices || !a.Fits(channels, height, out_width, depth) ||
        !b.Fits(channels, height, out_width, depth) ||
        (!kBroadcast && (a.plane != size || b.plane != size || a.channel != channels || b.channel != channels))) {
        group.Fail("kernel %s: operands do not broadcast to the output", group.kernel().c_str());
        return;
    }
    if (!kBroadcast) {
        a.batch = batch;
        b.batch = batch;
        if (!RequireElements(group, a.data, {batch, slices, size, 4}, "operand 0") ||
            !RequireElements(group, b.data, {batch, slices, size, 4}, "operand 1")) {
            return;
        }
    }
    if (!RequireElements(group, output, {batch, slices, size, 4}, "output")) {
        return;
    }
    const Op op;
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= size || grid.y >= slices || grid.z >= batch) {
            return;
        }
        const size_t h = grid.x / width, w = grid.x % width / depth, d = grid.x % depth;
        const size_t to = Nc4hw4Offset(grid.z, grid.y * 4, grid.x, slices, size);
        StoreQuadLanes(&output.data[to], grid.y, channels, [&](size_t lane) {
            const size_t c = grid.y * 4 + lane;
            return op(a.At(grid.z, c, h, w, d), b.At(grid.z, c, h, w, d));
        });
    });
}

// Where a hard swish operand of a broadcast code keeps output element
// (n, c, position), and how many elements its binding must hold.
struct CodedOperand {
    BufferView<const uint16_t> data;
    int32_t code = 0;
    size_t slices = 0, size = 0, width = 0;

    size_t Count(size_t batch) const {
        switch (code) {
            case 0: return batch * slices * size * 4;
            case 3: return slices * size * 4;
            case 2: return slices * 4;
            case 1: return 1;
            case 4: return size * 4;
            default: return width * 4;
        }
    }
    float At(size_t n, size_t c, size_t position) const {
        size_t offset = 0;
        switch (code) {
            case 0: offset = Nc4hw4Offset(n, c, position, slices, size); break;
            case 3: offset = Nc4hw4Offset(0, c, position, slices, size); break;
            case 2: offset = c; break;
            case 1: offset = 0; break;
            case 4: offset = position * 4; break;
            default: offset = position % width * 4; break;
        }
        return LoadHalf(&data.data[offset]);
    }
};

void HardSwishKernel(KernelGroup& group) {
    const MetalHardSwishParams* record = group.Record<MetalHardSwishParams>(3);
    BufferView<uint16_t> output = group.Buffer<uint16_t>(2);
    size_t size = 0, slices = 0, batch = 0, width = 0, height = 0, input_size = 0, input_slices = 0, input_width = 0;
    if (!record || group.failed() ||
        !Extents(group, {{record->output_size, &size},
                         {record->output_slice, &slices},
                         {record->batch, &batch},
                         {record->output_width, &width},
                         {record->output_height, &height},
                         {record->input_size, &input_size},
                         {record->input_slice, &input_slices},
                         {record->input_width, &input_width}})) {
        return;
    }
    CodedOperand operands[2];
    for (int k = 0; k < 2; ++k) {
        CodedOperand& operand = operands[k];
        operand.data = group.Buffer<const uint16_t>(static_cast<NSUInteger>(k));
        operand.code = k == 0 ? record->input0_broadcast_type : record->input1_broadcast_type;
        operand.slices = slices;
        operand.size = size;
        operand.width = width;
    }
    // Operand 0's own words must agree with its code.
    const int32_t code0 = operands[0].code;
    const bool input_fits = code0 == 0 || code0 == 3 ? input_size == size && input_slices == slices
                            : code0 == 2            ? input_slices == slices && input_size == 1
                            : code0 == 4            ? input_size == size
                            : code0 == 5            ? input_width == width
                                                    : code0 == 1;
    size_t plane = 0;
    if (!input_fits || operands[1].code < 0 || operands[1].code > 5 || !CheckedProduct({height, width}, &plane) ||
        plane != size) {
        group.Fail("kernel %s: record does not describe its operands", group.kernel().c_str());
        return;
    }
    size_t channels = 0;
    if (!RequireElements(group, output, {batch, slices, size, 4}, "output") ||
        !group.Require(operands[0].data, operands[0].Count(batch), "operand 0") ||
        !group.Require(operands[1].data, operands[1].Count(batch), "operand 1") ||
        !ReadChannelCount(group, 4, slices, &channels)) {
        return;
    }
    const float alpha = record->alpha, beta = record->beta;
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= size || grid.y >= slices || grid.z >= batch) {
            return;
        }
        const size_t to = Nc4hw4Offset(grid.z, grid.y * 4, grid.x, slices, size);
        StoreQuadLanes(&output.data[to], grid.y, channels, [&](size_t lane) {
            const size_t c = grid.y * 4 + lane;
            const float gate = operands[1].At(grid.z, c, grid.x) * alpha + beta;
            return krni::ZeroFactorProduct(operands[0].At(grid.z, c, grid.x), std::max(0.0f, std::min(1.0f, gate)));
        });
    });
}

}  // namespace

MTL_STANDIN_KERNEL("hard_swish", HardSwishKernel);
MTL_STANDIN_KERNEL("mul_normal", (BroadcastKernel<MulOp, false>));
MTL_STANDIN_KERNEL("mul_broadcast", (BroadcastKernel<MulOp, true>));
MTL_STANDIN_KERNEL("div_normal", (BroadcastKernel<DivOp, false>));
MTL_STANDIN_KERNEL("div_broadcast", (BroadcastKernel<DivOp, true>));
MTL_STANDIN_KERNEL("min_normal", (BroadcastKernel<MinOp, false>));
MTL_STANDIN_KERNEL("min_broadcast", (BroadcastKernel<MinOp, true>));
MTL_STANDIN_KERNEL("add_normal", (BroadcastKernel<AddOp, false>));
MTL_STANDIN_KERNEL("add_broadcast", (BroadcastKernel<AddOp, true>));
MTL_STANDIN_KERNEL("sub_normal", (BroadcastKernel<SubOp, false>));
MTL_STANDIN_KERNEL("sub_broadcast", (BroadcastKernel<SubOp, true>));
MTL_STANDIN_KERNEL("max_normal", (BroadcastKernel<MaxOp, false>));
MTL_STANDIN_KERNEL("max_broadcast", (BroadcastKernel<MaxOp, true>));

}  // namespace mtl_standin
