// Reductions of NC4HW4 halves: input 0 at index 0, the result at index 1,
// the record at 2, one thread per (position, slice, batch item) of the
// result on the grid (output_size, output_slice, output_batch). The result
// has the input's dims with each reduced one 1; its plane is the product of
// its dims 2.., so a result whose reduced dims behind the channel were
// dropped has the same layout.
//   "<op>_axis_<a>_common" (MetalReduceParams): the record's axis, 0..4, of
//   the input seen as (N, C, H, W, D), D the record's input_dim4 (1 when 0)
//   and W the width divided by it.
//   "<op>_multi_axis_common" (MetalMultiAxisReduceParams): the flagged axes
//   of (N, C, H, W).
// Reduced elements are visited with the last reduced dim fastest; channels
// past the input's are never read, and lanes past the result's channels are
// written 0.
//
// A kind is an op struct: `using State`, `State Initial()`, `State
// Accumulate(State, float)` and `float Finish(State, size_t count)`, count
// being the number of reduced elements; registered under its five names
// with MTL_STANDIN_REDUCE_KERNELS.

#include <array>
#include <cfloat>
#include <cmath>

#include "krn/utils/nan_rule.h"
#include "platform/metal/kernels/kernel_kit.h"
#include "platform/metal/kernels/metal_kernel_records.h"

namespace mtl_standin {

namespace {

struct ReduceL1Op {
    using State = float;
    static State Initial() { return 0.0f; }
    static State Accumulate(State sum, float x) { return std::fabs(x) + sum; }
    static float Finish(State sum, size_t) { return sum; }
};
struct ReduceLogSumOp {
    using State = float;
    static State Initial() { return 0.0f; }
    static State Accumulate(State sum, float x) { return x + sum; }
    static float Finish(State sum, size_t) { return std::log(sum); }
};
// A NaN element makes the minimum NaN.
struct ReduceMinOp {
    using State = float;
    static State Initial() { return krni::kMinStart; }
    static State Accumulate(State low, float x) { return krni::KeepNanMin(low, x); }
    static float Finish(State low, size_t) { return low; }
};
struct ReduceProdOp {
    using State = float;
    static State Initial() { return 1.0f; }
    static State Accumulate(State product, float x) { return x * product; }
    static float Finish(State product, size_t) { return product; }
};
struct ReduceSumSquareOp {
    using State = float;
    static State Initial() { return 0.0f; }
    static State Accumulate(State sum, float x) { return x * x + sum; }
    static float Finish(State sum, size_t) { return sum; }
};

struct ReduceL2Op {
    using State = float;
    static State Initial() { return 0.0f; }
    static State Accumulate(State sum, float x) { return x * x + sum; }
    static float Finish(State sum, size_t) { return std::sqrt(sum); }
};
// One pass that keeps the running maximum out of the exponentials, so none
// overflows: the sum is rescaled whenever the maximum grows. An element equal
// to the maximum adds exp(0) = 1, also when both are +inf (their difference
// is NaN), so a +inf among the values gives +inf; a NaN gives NaN.
struct ReduceLogSumExpOp {
    struct State {
        float high;
        float sum;
    };
    static State Initial() { return {-FLT_MAX, 0.0f}; }
    static State Accumulate(State s, float x) {
        if (x > s.high) {
            return {x, s.sum * std::exp(s.high - x) + 1.0f};
        }
        return {s.high, (x == s.high ? 1.0f : std::exp(x - s.high)) + s.sum};
    }
    static float Finish(State s, size_t) { return std::log(s.sum) + s.high; }
};
// A NaN element makes the maximum NaN.
struct ReduceMaxOp {
    using State = float;
    static State Initial() { return krni::kMaxStart; }
    static State Accumulate(State high, float x) { return krni::KeepNanMax(high, x); }
    static float Finish(State high, size_t) { return high; }
};
struct ReduceMeanOp {
    using State = float;
    static State Initial() { return 0.0f; }
    static State Accumulate(State sum, float x) { return x + sum; }
    static float Finish(State sum, size_t count) { return count > 0 ? sum / static_cast<float>(count) : 0.0f; }
};
struct ReduceSumOp {
    using State = float;
    static State Initial() { return 0.0f; }
    static State Accumulate(State sum, float x) { return x + sum; }
    static float Finish(State sum, size_t) { return sum; }
};

constexpr size_t kReduceDims = 5;
using ReduceExtents = std::array<size_t, kReduceDims>;

// Input extents (N, C, H, W, D), the reduced flags, and the bindings checked
// against the result's extents.
struct ReducePlan {
    ReduceExtents input{};
    std::array<bool, kReduceDims> reduced{};
    size_t input_slices = 0, input_plane = 0;
    size_t output_size = 0, output_slices = 0, output_batch = 0;
};

// The common words of both records: extents, and the result's dims against
// the input's with the reduced ones 1.
template <typename Record>
bool ReadPlan(KernelGroup& group, const Record& record, size_t dim4, ReducePlan* plan) {
    size_t width = 0, channels = 0;
    if (!Extents(group, {{record.input_batch, &plan->input[0]},
                         {record.input_channel, &channels},
                         {record.input_height, &plan->input[2]},
                         {record.input_width, &width},
                         {record.input_size, &plan->input_plane},
                         {record.input_slice, &plan->input_slices},
                         {record.output_size, &plan->output_size},
                         {record.output_slice, &plan->output_slices},
                         {record.output_batch, &plan->output_batch}})) {
        return false;
    }
    plan->input[1] = channels;
    plan->input[3] = dim4 > 0 ? width / dim4 : width;
    plan->input[4] = dim4 > 0 ? dim4 : 1;
    size_t plane = 0, record_plane = 0, result_plane = 0;
    if (!CheckedProduct({plan->input[2], plan->input[3], plan->input[4]}, &plane) ||
        !CheckedProduct({plan->input[2], width}, &record_plane) ||
        !CheckedProduct({plan->reduced[2] ? 1 : plan->input[2], plan->reduced[3] ? 1 : plan->input[3],
                         plan->reduced[4] ? 1 : plan->input[4]},
                        &result_plane) ||
        plane != plan->input_plane || plane != record_plane || plan->input_slices != Slices(channels) ||
        plan->output_size != result_plane || plan->output_batch != (plan->reduced[0] ? 1 : plan->input[0]) ||
        plan->output_slices != Slices(plan->reduced[1] ? 1 : channels)) {
        group.Fail("kernel %s: record extents disagree", group.kernel().c_str());
        return false;
    }
    return true;
}

// The result element of one lane: the fold of every input element whose
// unreduced coordinates are `at`.
template <typename Op>
float ReduceOne(const ReducePlan& plan, const BufferView<const uint16_t>& input, const ReduceExtents& at) {
    ReduceExtents span{}, index = at;
    size_t total = 1;
    for (size_t i = 0; i < kReduceDims; ++i) {
        span[i] = plan.reduced[i] ? plan.input[i] : 1;
        total *= span[i];
        if (plan.reduced[i]) {
            index[i] = 0;
        }
    }
    typename Op::State state = Op::Initial();
    for (size_t k = 0; k < total; ++k) {
        const size_t position = (index[2] * plan.input[3] + index[3]) * plan.input[4] + index[4];
        state = Op::Accumulate(state, LoadHalf(&input.data[Nc4hw4Offset(index[0], index[1], position,
                                                                           plan.input_slices, plan.input_plane)]));
        // Next reduced coordinate, the last dim fastest.
        for (size_t i = kReduceDims; i-- > 0;) {
            if (!plan.reduced[i]) {
                continue;
            }
            if (++index[i] < span[i]) {
                break;
            }
            index[i] = 0;
        }
    }
    return Op::Finish(state, total);
}

template <typename Op>
void RunReduce(KernelGroup& group, const ReducePlan& plan) {
    BufferView<const uint16_t> input = group.Buffer<const uint16_t>(0);
    BufferView<uint16_t> output = group.Buffer<uint16_t>(1);
    if (group.failed() ||
        !RequireElements(group, input, {plan.input[0], plan.input_slices, plan.input_plane, 4}, "input") ||
        !RequireElements(group, output, {plan.output_batch, plan.output_slices, plan.output_size, 4}, "output")) {
        return;
    }
    const size_t result_channels = plan.reduced[1] ? 1 : plan.input[1];
    // The result's extents behind the channel, to split a position.
    const size_t out_width = plan.reduced[3] ? 1 : plan.input[3];
    const size_t out_depth = plan.reduced[4] ? 1 : plan.input[4];
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= plan.output_size || grid.y >= plan.output_slices || grid.z >= plan.output_batch) {
            return;
        }
        const size_t to = Nc4hw4Offset(grid.z, grid.y * 4, grid.x, plan.output_slices, plan.output_size);
        for (size_t lane = 0; lane < 4; ++lane) {
            const size_t c = grid.y * 4 + lane;
            float value = 0.0f;
            if (c < result_channels) {
                const ReduceExtents at = {grid.z, c, grid.x / (out_width * out_depth),
                                          grid.x / out_depth % out_width, grid.x % out_depth};
                value = ReduceOne<Op>(plan, input, at);
            }
            StoreHalf(&output.data[to + lane], value);
        }
    });
}

template <typename Op>
void SingleAxisReduceKernel(KernelGroup& group) {
    const MetalReduceParams* record = group.Record<MetalReduceParams>(2);
    if (!record || group.failed()) {
        return;
    }
    size_t dim4 = 0, axis = 0;
    if (!Extents(group, {{record->input_dim4, &dim4}, {record->axis, &axis}})) {
        return;
    }
    if (axis >= kReduceDims || (axis == 4 && dim4 == 0)) {
        group.Fail("kernel %s: axis %zu cannot be reduced", group.kernel().c_str(), axis);
        return;
    }
    ReducePlan plan;
    plan.reduced[axis] = true;
    if (ReadPlan(group, *record, dim4, &plan)) {
        RunReduce<Op>(group, plan);
    }
}

template <typename Op>
void MultiAxisReduceKernel(KernelGroup& group) {
    const MetalMultiAxisReduceParams* record = group.Record<MetalMultiAxisReduceParams>(2);
    if (!record || group.failed()) {
        return;
    }
    ReducePlan plan;
    for (size_t i = 0; i < 4; ++i) {
        plan.reduced[i] = record->reduce_flag[i] != 0;
    }
    if (ReadPlan(group, *record, 0, &plan)) {
        RunReduce<Op>(group, plan);
    }
}

}  // namespace

// The five names of a kind: its multi-axis kernel and the single-axis ones.
#define MTL_STANDIN_REDUCE_KERNELS(prefix, Op)                                      \
    MTL_STANDIN_KERNEL(prefix "_multi_axis_common", MultiAxisReduceKernel<Op>);    \
    MTL_STANDIN_KERNEL(prefix "_axis_0_common", SingleAxisReduceKernel<Op>);       \
    MTL_STANDIN_KERNEL(prefix "_axis_1_common", SingleAxisReduceKernel<Op>);       \
    MTL_STANDIN_KERNEL(prefix "_axis_2_common", SingleAxisReduceKernel<Op>);       \
    MTL_STANDIN_KERNEL(prefix "_axis_3_common", SingleAxisReduceKernel<Op>)

MTL_STANDIN_REDUCE_KERNELS("reduce_l1", ReduceL1Op);
MTL_STANDIN_REDUCE_KERNELS("reduce_log_sum", ReduceLogSumOp);
MTL_STANDIN_REDUCE_KERNELS("reduce_min", ReduceMinOp);
MTL_STANDIN_REDUCE_KERNELS("reduce_prod", ReduceProdOp);
MTL_STANDIN_REDUCE_KERNELS("reduce_sum_square", ReduceSumSquareOp);
MTL_STANDIN_REDUCE_KERNELS("reduce_l2", ReduceL2Op);
MTL_STANDIN_REDUCE_KERNELS("reduce_log_sum_exp", ReduceLogSumExpOp);
MTL_STANDIN_REDUCE_KERNELS("reduce_max", ReduceMaxOp);
MTL_STANDIN_REDUCE_KERNELS("reduce_mean", ReduceMeanOp);
MTL_STANDIN_REDUCE_KERNELS("reduce_sum", ReduceSumOp);
// Axis 4 of a five-dim input; the single-axis kernel reads the axis from its record.
MTL_STANDIN_KERNEL("reduce_sum_axis_4_common", SingleAxisReduceKernel<ReduceSumOp>);

}  // namespace mtl_standin
