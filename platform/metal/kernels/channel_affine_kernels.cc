// Per-channel affine kernels on the unary grid (output_size, output_slice,
// batch): input 0 at index 0, output 0 at index 1, the record at 2.
//   "batch_norm": x * scale[c] + bias[c], the half weights at 3 and 4 (entry 0
//     of each when share_channel is set), padded with zeros past the channels;
//     the output's channel count (one int32) at 5;
//   "hard_sigmoid": clamp(alpha * x + beta, 0, 1), NaN kept; the channel
//     count at 3, as in the unary family;
//   "prelu": x < 0 ? x * slope[c] : x, the half slopes at 3 (entry 0 when
//     share_channel is set), the channel count at 4, on the grid
//     (output_size, output_slice x batch, batch): y is batch item x slices +
//     slice, and only z = 0 writes.
// Padding lanes are written 0 (StoreQuadLanes): a shared bias or beta there
// would not be.

#include "krn/utils/nan_rule.h"
#include "platform/metal/kernels/kernel_kit.h"
#include "platform/metal/kernels/metal_kernel_records.h"

namespace mtl_standin {

namespace {

// Extents of one dispatch; false (the group failed) for a negative extent,
// an input smaller than the output or bindings shorter than the record says.
template <typename Record>
bool AffineExtents(KernelGroup& group, const Record& record, const BufferView<const uint16_t>& input,
                   const BufferView<uint16_t>& output, size_t* size, size_t* slices, size_t* batch,
                   size_t* input_size, size_t* input_slices) {
    if (!Extents(group, {{record.input_size, input_size},
                         {record.input_slice, input_slices},
                         {record.output_size, size},
                         {record.output_slice, slices},
                         {record.batch, batch}})) {
        return false;
    }
    if (*input_size < *size || *input_slices < *slices) {
        group.Fail("kernel %s: input smaller than its output", group.kernel().c_str());
        return false;
    }
    return RequireElements(group, input, {*batch, *input_slices, *input_size, 4}, "input") &&
           RequireElements(group, output, {*batch, *slices, *size, 4}, "output");
}

// Per-channel scale and bias from the buffers at 3 and 4.
struct BatchNormOp {
    using Record = MetalDefaultParams;
    static constexpr NSUInteger kChannelIndex = 5;
    bool Bind(KernelGroup& group, const Record& record, size_t slices) {
        scale = group.Buffer<const uint16_t>(3);
        bias = group.Buffer<const uint16_t>(4);
        shared = record.share_channel != 0;
        const size_t needed = shared ? 1 : slices * 4;
        return group.Require(scale, needed, "scale") && group.Require(bias, needed, "bias");
    }
    // The float product, then the bias, as the CPU device rounds them.
    float operator()(float x, size_t channel) const {
        const size_t c = shared ? 0 : channel;
        const float product = x * LoadHalf(&scale.data[c]);
        return product + LoadHalf(&bias.data[c]);
    }
    BufferView<const uint16_t> scale;
    BufferView<const uint16_t> bias;
    bool shared = false;
};

struct HardSigmoidOp {
    using Record = MetalHardSigmoidParams;
    static constexpr NSUInteger kChannelIndex = 3;
    bool Bind(KernelGroup&, const Record& record, size_t) {
        alpha = record.alpha;
        beta = record.beta;
        return true;
    }
    float operator()(float x, size_t) const { return krni::KeepNanClamp(alpha * x + beta, 0.0f, 1.0f); }
    float alpha = 0.0f;
    float beta = 0.0f;
};

template <typename Op>
void AffineKernel(KernelGroup& group) {
    using Record = typename Op::Record;
    const Record* record = group.Record<Record>(2);
    BufferView<const uint16_t> input = group.Buffer<const uint16_t>(0);
    BufferView<uint16_t> output = group.Buffer<uint16_t>(1);
    size_t size = 0, slices = 0, batch = 0, input_size = 0, input_slices = 0;
    if (!record || group.failed() ||
        !AffineExtents(group, *record, input, output, &size, &slices, &batch, &input_size, &input_slices)) {
        return;
    }
    Op op;
    size_t channels = 0;
    if (!op.Bind(group, *record, slices) || !ReadChannelCount(group, Op::kChannelIndex, slices, &channels)) {
        return;
    }
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= size || grid.y >= slices || grid.z >= batch) {
            return;
        }
        const size_t from = Nc4hw4Offset(grid.z, grid.y * 4, grid.x, input_slices, input_size);
        const size_t to = Nc4hw4Offset(grid.z, grid.y * 4, grid.x, slices, size);
        StoreQuadLanes(&output.data[to], grid.y, channels,
                       [&](size_t lane) { return op(LoadHalf(&input.data[from + lane]), grid.y * 4 + lane); });
    });
}

void PReluKernel(KernelGroup& group) {
    const MetalDefaultParams* record = group.Record<MetalDefaultParams>(2);
    BufferView<const uint16_t> input = group.Buffer<const uint16_t>(0);
    BufferView<uint16_t> output = group.Buffer<uint16_t>(1);
    size_t size = 0, slices = 0, batch = 0, input_size = 0, input_slices = 0;
    if (!record || group.failed() ||
        !AffineExtents(group, *record, input, output, &size, &slices, &batch, &input_size, &input_slices)) {
        return;
    }
    BufferView<const uint16_t> slopes = group.Buffer<const uint16_t>(3);
    const bool shared = record->share_channel != 0;
    size_t rows = 0, channels = 0;
    if (!group.Require(slopes, shared ? 1 : slices * 4, "slope") || !CheckedProduct({slices, batch}, &rows) ||
        !ReadChannelCount(group, 4, slices, &channels)) {
        return;
    }
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= size || grid.y >= rows || grid.z != 0) {
            return;
        }
        const size_t n = grid.y / slices, slice = grid.y % slices;
        const size_t from = Nc4hw4Offset(n, slice * 4, grid.x, input_slices, input_size);
        const size_t to = Nc4hw4Offset(n, slice * 4, grid.x, slices, size);
        StoreQuadLanes(&output.data[to], slice, channels, [&](size_t lane) {
            const float x = LoadHalf(&input.data[from + lane]);
            const float slope = LoadHalf(&slopes.data[shared ? 0 : slice * 4 + lane]);
            return x < 0.0f ? x * slope : x;
        });
    });
}

}  // namespace

MTL_STANDIN_KERNEL("prelu", PReluKernel);
MTL_STANDIN_KERNEL("batch_norm", AffineKernel<BatchNormOp>);
MTL_STANDIN_KERNEL("hard_sigmoid", AffineKernel<HardSigmoidOp>);

}  // namespace mtl_standin
