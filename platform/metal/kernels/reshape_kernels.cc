// Kernels that move NC4HW4 elements between shapes without arithmetic: input
// 0 at index 0, output 0 at index 1, the record at 2. Elements are bit
// patterns of two bytes, or of four for the "_int4" variants (int32 and float
// blobs). Output lanes past the channel count are written zero.

#include "platform/metal/kernels/kernel_kit.h"
#include "platform/metal/kernels/metal_kernel_records.h"

namespace mtl_standin {

namespace {

// Channel counts, quads and planes of the two blobs; batch is the output's.
struct OrderExtents {
    size_t input_channel = 0;
    size_t input_slice = 0;
    size_t input_size = 0;
    size_t input_batch = 0;
    size_t output_channel = 0;
    size_t output_slice = 0;
    size_t output_size = 0;
    size_t batch = 0;
};

// The element order both sides are walked in.
enum class Order { kNchw, kNhwc };

// Output element (n, c, i) takes the input element with the same index in
// the order; the input holds at least as many elements as the output.
template <typename Element, Order order>
void CopyInOrder(KernelGroup& group, const OrderExtents& e) {
    BufferView<const Element> input = group.Buffer<const Element>(0);
    BufferView<Element> output = group.Buffer<Element>(1);
    if (group.failed()) {
        return;
    }
    size_t total = 0;
    const size_t per_input_batch = e.input_channel * e.input_size;
    if (!CheckedProduct({e.batch, e.output_channel, e.output_size}, &total) || (total > 0 && per_input_batch == 0) ||
        (per_input_batch > 0 && (total + per_input_batch - 1) / per_input_batch > e.input_batch) ||
        e.input_slice < Slices(e.input_channel) || e.output_slice < Slices(e.output_channel)) {
        group.Fail("kernel %s: the input does not hold the output's elements", group.kernel().c_str());
        return;
    }
    if (!RequireElements(group, input, {e.input_batch, e.input_slice, e.input_size, 4}, "input") ||
        !RequireElements(group, output, {e.batch, e.output_slice, e.output_size, 4}, "output")) {
        return;
    }
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= e.output_size || grid.y >= e.output_slice || grid.z >= e.batch) {
            return;
        }
        const size_t to = Nc4hw4Offset(grid.z, grid.y * 4, grid.x, e.output_slice, e.output_size);
        for (size_t lane = 0; lane < 4; ++lane) {
            const size_t c = grid.y * 4 + lane;
            if (c >= e.output_channel) {
                output.data[to + lane] = 0;
                continue;
            }
            size_t n = 0, from_c = 0, from_i = 0;
            if (order == Order::kNchw) {
                const size_t index = (grid.z * e.output_channel + c) * e.output_size + grid.x;
                from_i = index % e.input_size;
                from_c = index / e.input_size % e.input_channel;
                n = index / e.input_size / e.input_channel;
            } else {
                const size_t index = (grid.z * e.output_size + grid.x) * e.output_channel + c;
                from_c = index % e.input_channel;
                from_i = index / e.input_channel % e.input_size;
                n = index / e.input_channel / e.input_size;
            }
            output.data[to + lane] = input.data[Nc4hw4Offset(n, from_c, from_i, e.input_slice, e.input_size)];
        }
    });
}

// "reshape_common_nchw" / "reshape_common_nhwc" on the grid (output_size,
// output_slice, batch). The record has no input batch: the input must hold
// the output's element count.
template <Order order>
void ReshapeKernel(KernelGroup& group) {
    const MetalReshapeParams* record = group.Record<MetalReshapeParams>(2);
    if (!record || group.failed()) {
        return;
    }
    OrderExtents e;
    if (!Extents(group, {{record->input_channel, &e.input_channel},
                         {record->input_slice, &e.input_slice},
                         {record->input_size, &e.input_size},
                         {record->output_channel, &e.output_channel},
                         {record->output_slice, &e.output_slice},
                         {record->output_size, &e.output_size},
                         {record->batch, &e.batch}})) {
        return;
    }
    size_t total = 0;
    const size_t per_input_batch = e.input_channel * e.input_size;
    if (per_input_batch > 0 && CheckedProduct({e.batch, e.output_channel, e.output_size}, &total)) {
        e.input_batch = (total + per_input_batch - 1) / per_input_batch;
    }
    CopyInOrder<uint16_t, order>(group, e);
}

// "squeeze_common" (_int4): a squeeze or unsqueeze that moves the batch or
// channel dim, on the grid (output_size, output_slice, output_batch).
template <typename Element>
void SqueezeKernel(KernelGroup& group) {
    const MetalSqueezeParams* record = group.Record<MetalSqueezeParams>(2);
    if (!record || group.failed()) {
        return;
    }
    OrderExtents e;
    if (!Extents(group, {{record->input_channel, &e.input_channel},
                         {record->input_slice, &e.input_slice},
                         {record->input_size, &e.input_size},
                         {record->input_batch, &e.input_batch},
                         {record->output_channel, &e.output_channel},
                         {record->output_slice, &e.output_slice},
                         {record->output_size, &e.output_size},
                         {record->output_batch, &e.batch}})) {
        return;
    }
    CopyInOrder<Element, Order::kNchw>(group, e);
}

// "permute_copy" (_int4): batch, quads and plane stay; one thread copies the
// four lanes of one position on the grid (output_width, output_height,
// output_slice * output_batch).
template <typename Element>
void PositionCopyKernel(KernelGroup& group) {
    const MetalSqueezeCopyParams* record = group.Record<MetalSqueezeCopyParams>(2);
    BufferView<const Element> input = group.Buffer<const Element>(0);
    BufferView<Element> output = group.Buffer<Element>(1);
    if (!record || group.failed()) {
        return;
    }
    size_t input_size = 0, input_slice = 0, input_batch = 0;
    size_t width = 0, height = 0, size = 0, slices = 0, batch = 0;
    if (!Extents(group, {{record->input_size, &input_size},
                         {record->input_slice, &input_slice},
                         {record->input_batch, &input_batch},
                         {record->output_width, &width},
                         {record->output_height, &height},
                         {record->output_size, &size},
                         {record->output_slice, &slices},
                         {record->output_batch, &batch}})) {
        return;
    }
    size_t plane = 0;
    if (!CheckedProduct({width, height}, &plane) || plane > size || size > input_size || slices > input_slice ||
        batch > input_batch) {
        group.Fail("kernel %s: the input does not hold the output's positions", group.kernel().c_str());
        return;
    }
    if (!RequireElements(group, input, {input_batch, input_slice, input_size, 4}, "input") ||
        !RequireElements(group, output, {batch, slices, size, 4}, "output")) {
        return;
    }
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= width || grid.y >= height || slices == 0 || grid.z >= slices * batch) {
            return;
        }
        const size_t position = grid.y * width + grid.x;
        const size_t n = grid.z / slices, quad = grid.z % slices;
        const size_t from = Nc4hw4Offset(n, quad * 4, position, input_slice, input_size);
        const size_t to = Nc4hw4Offset(n, quad * 4, position, slices, size);
        for (size_t lane = 0; lane < 4; ++lane) {
            output.data[to + lane] = input.data[from + lane];
        }
    });
}

}  // namespace

MTL_STANDIN_KERNEL("squeeze_common", SqueezeKernel<uint16_t>);
MTL_STANDIN_KERNEL("squeeze_common_int4", SqueezeKernel<uint32_t>);
MTL_STANDIN_KERNEL("permute_copy", PositionCopyKernel<uint16_t>);
MTL_STANDIN_KERNEL("permute_copy_int4", PositionCopyKernel<uint32_t>);
MTL_STANDIN_KERNEL("reshape_common_nchw", ReshapeKernel<Order::kNchw>);
MTL_STANDIN_KERNEL("reshape_common_nhwc", ReshapeKernel<Order::kNhwc>);

}  // namespace mtl_standin
