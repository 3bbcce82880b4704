// One-operand element-wise kernels: input 0 at index 0, output 0 at index 1,
// the member's record at 2, the output's channel count (one int32) at 3, on
// the grid (output_size, output_slice, batch). Values are widened to float,
// mapped, and narrowed to nearest on store; padding lanes are written 0, not
// f(0) (StoreQuadLanes).

#include <cmath>

#include "krn/utils/nan_rule.h"
#include "krn/utils/softplus.h"
#include "platform/metal/kernels/kernel_kit.h"
#include "platform/metal/kernels/metal_kernel_records.h"

namespace mtl_standin {

namespace {

// Extents of one unary dispatch, read from any record with the unary fields.
struct UnaryExtents {
    size_t input_size = 0;
    size_t input_slices = 0;
    size_t size = 0;
    size_t slices = 0;
    size_t batch = 0;
    size_t channels = 0;
};

// False (the group failed) for a negative extent, an input that does not
// cover the output's quads, bindings shorter than the record describes, or a
// channel count those quads do not hold.
template <typename Record>
bool ReadUnaryExtents(KernelGroup& group, const Record& record, const BufferView<const uint16_t>& input,
                      const BufferView<uint16_t>& output, UnaryExtents* e) {
    if (!Extents(group, {{record.input_size, &e->input_size},
                         {record.input_slice, &e->input_slices},
                         {record.output_size, &e->size},
                         {record.output_slice, &e->slices},
                         {record.batch, &e->batch}})) {
        return false;
    }
    if (e->input_size < e->size || e->input_slices < e->slices) {
        group.Fail("kernel %s: input smaller than its output", group.kernel().c_str());
        return false;
    }
    return RequireElements(group, input, {e->batch, e->input_slices, e->input_size, 4}, "input") &&
           RequireElements(group, output, {e->batch, e->slices, e->size, 4}, "output") &&
           ReadChannelCount(group, 3, e->slices, &e->channels);
}

// Ops read no record unless they say so; each computes in float what the CPU
// device computes for its layer.
struct PlainOp {
    using Record = MetalDefaultParams;
    explicit PlainOp(const Record&) {}
};

struct AbsOp : PlainOp {
    using PlainOp::PlainOp;
    float operator()(float x) const { return std::fabs(x); }
};
struct AcosOp : PlainOp {
    using PlainOp::PlainOp;
    float operator()(float x) const { return std::acos(x); }
};
struct CeilOp : PlainOp {
    using PlainOp::PlainOp;
    float operator()(float x) const { return std::ceil(x); }
};
struct CosOp : PlainOp {
    using PlainOp::PlainOp;
    float operator()(float x) const { return std::cos(x); }
};
struct FloorOp : PlainOp {
    using PlainOp::PlainOp;
    float operator()(float x) const { return std::floor(x); }
};
struct GeluOp : PlainOp {
    using PlainOp::PlainOp;
    // 1 / sqrt(2) rounded to float.
    float operator()(float x) const { return krni::ZeroFactorProduct(0.5f * x, 1.0f + std::erf(x * 0.70710677f)); }
};
struct LogSigmoidOp : PlainOp {
    using PlainOp::PlainOp;
    float operator()(float x) const { return krni::LogSigmoidOf(x); }
};
struct NegOp : PlainOp {
    using PlainOp::PlainOp;
    float operator()(float x) const { return -x; }
};
struct ReciprocalOp : PlainOp {
    using PlainOp::PlainOp;
    // A zero keeps its sign rather than becoming an infinity.
    float operator()(float x) const { return x != 0.0f ? 1.0f / x : x; }
};
struct ReluOp : PlainOp {
    using PlainOp::PlainOp;
    // A comparison that is false for NaN: NaN passes through, so a host sees it.
    float operator()(float x) const { return x < 0.0f ? 0.0f : x; }
};
struct SigmoidOp : PlainOp {
    using PlainOp::PlainOp;
    float operator()(float x) const { return 1.0f / (1.0f + std::exp(-x)); }
};
struct SignOp : PlainOp {
    using PlainOp::PlainOp;
    // Zeros and NaN come back unchanged.
    float operator()(float x) const { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : x); }
};
struct TanOp : PlainOp {
    using PlainOp::PlainOp;
    float operator()(float x) const { return std::tan(x); }
};

struct EluOp {
    using Record = MetalEluParams;
    explicit EluOp(const Record& record) : alpha(record.alpha) {}
    float operator()(float x) const { return x < 0.0f ? (std::exp(x) - 1.0f) * alpha : x; }
    float alpha;
};

struct SqrtOp : PlainOp {
    using PlainOp::PlainOp;
    float operator()(float x) const { return std::sqrt(x); }
};
struct SinOp : PlainOp {
    using PlainOp::PlainOp;
    float operator()(float x) const { return std::sin(x); }
};
struct AsinOp : PlainOp {
    using PlainOp::PlainOp;
    float operator()(float x) const { return std::asin(x); }
};
struct AtanOp : PlainOp {
    using PlainOp::PlainOp;
    float operator()(float x) const { return std::atan(x); }
};
struct TanhOp : PlainOp {
    using PlainOp::PlainOp;
    float operator()(float x) const { return std::tanh(x); }
};
struct LogOp : PlainOp {
    using PlainOp::PlainOp;
    float operator()(float x) const { return std::log(x); }
};
struct ExpOp : PlainOp {
    using PlainOp::PlainOp;
    float operator()(float x) const { return std::exp(x); }
};
struct SoftplusOp : PlainOp {
    using PlainOp::PlainOp;
    float operator()(float x) const { return krni::SoftplusOf(x); }
};
struct Relu6Op : PlainOp {
    using PlainOp::PlainOp;
    float operator()(float x) const { return krni::KeepNanClamp(x, 0.0f, 6.0f); }
};

struct SeluOp {
    using Record = MetalSeluParams;
    explicit SeluOp(const Record& record) : alpha(record.alpha), gamma(record.gamma) {}
    float operator()(float x) const { return x > 0.0f ? gamma * x : gamma * (std::exp(x) * alpha - alpha); }
    float alpha;
    float gamma;
};

struct ClipOp {
    using Record = MetalClipParams;
    explicit ClipOp(const Record& record) : min(record.min), max(record.max) {}
    float operator()(float x) const { return krni::KeepNanClamp(x, min, max); }
    float min;
    float max;
};

struct PowOp {
    using Record = MetalPowParams;
    explicit PowOp(const Record& record) : exponent(record.exponent), scale(record.scale), shift(record.shift) {}
    float operator()(float x) const { return std::pow(x * scale + shift, exponent); }
    float exponent;
    float scale;
    float shift;
};

template <typename Op>
void UnaryKernel(KernelGroup& group) {
    using Record = typename Op::Record;
    const Record* record = group.Record<Record>(2);
    BufferView<const uint16_t> input = group.Buffer<const uint16_t>(0);
    BufferView<uint16_t> output = group.Buffer<uint16_t>(1);
    UnaryExtents e;
    if (!record || group.failed() || !ReadUnaryExtents(group, *record, input, output, &e)) {
        return;
    }
    const Op op(*record);
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= e.size || grid.y >= e.slices || grid.z >= e.batch) {
            return;
        }
        const size_t from = Nc4hw4Offset(grid.z, grid.y * 4, grid.x, e.input_slices, e.input_size);
        const size_t to = Nc4hw4Offset(grid.z, grid.y * 4, grid.x, e.slices, e.size);
        StoreQuadLanes(&output.data[to], grid.y, e.channels,
                       [&](size_t lane) { return op(LoadHalf(&input.data[from + lane])); });
    });
}

// Signed multiply: t(v) = (sign(v - alpha) + beta) * gamma_inv, a zero or NaN
// difference kept as the sign as the CPU device does; every channel's t is
// multiplied by channel 0's t at the same position. The channel-4 variant is
// the same computation over one quad.
void SignedMulKernel(KernelGroup& group) {
    const MetalSignedMulParams* record = group.Record<MetalSignedMulParams>(2);
    BufferView<const uint16_t> input = group.Buffer<const uint16_t>(0);
    BufferView<uint16_t> output = group.Buffer<uint16_t>(1);
    UnaryExtents e;
    if (!record || group.failed() || !ReadUnaryExtents(group, *record, input, output, &e)) {
        return;
    }
    const float alpha = record->alpha, beta = record->beta, gamma_inv = record->gamma_inv;
    auto mapped = [&](float v) {
        const float d = v - alpha;
        const float sign = d > 0.0f ? 1.0f : (d < 0.0f ? -1.0f : d);
        return (sign + beta) * gamma_inv;
    };
    group.ForEachThread([&](ThreadPosition grid, ThreadPosition) {
        if (grid.x >= e.size || grid.y >= e.slices || grid.z >= e.batch) {
            return;
        }
        const float first =
            mapped(LoadHalf(&input.data[Nc4hw4Offset(grid.z, 0, grid.x, e.input_slices, e.input_size)]));
        const size_t from = Nc4hw4Offset(grid.z, grid.y * 4, grid.x, e.input_slices, e.input_size);
        const size_t to = Nc4hw4Offset(grid.z, grid.y * 4, grid.x, e.slices, e.size);
        StoreQuadLanes(&output.data[to], grid.y, e.channels,
                       [&](size_t lane) { return first * mapped(LoadHalf(&input.data[from + lane])); });
    });
}

}  // namespace

MTL_STANDIN_KERNEL("abs", UnaryKernel<AbsOp>);
MTL_STANDIN_KERNEL("acos", UnaryKernel<AcosOp>);
MTL_STANDIN_KERNEL("ceil", UnaryKernel<CeilOp>);
MTL_STANDIN_KERNEL("cos", UnaryKernel<CosOp>);
MTL_STANDIN_KERNEL("elu", UnaryKernel<EluOp>);
MTL_STANDIN_KERNEL("floor", UnaryKernel<FloorOp>);
MTL_STANDIN_KERNEL("gelu", UnaryKernel<GeluOp>);
MTL_STANDIN_KERNEL("log_sigmoid", UnaryKernel<LogSigmoidOp>);
MTL_STANDIN_KERNEL("neg", UnaryKernel<NegOp>);
MTL_STANDIN_KERNEL("reciprocal", UnaryKernel<ReciprocalOp>);
MTL_STANDIN_KERNEL("relu", UnaryKernel<ReluOp>);
MTL_STANDIN_KERNEL("sigmoid", UnaryKernel<SigmoidOp>);
MTL_STANDIN_KERNEL("sign", UnaryKernel<SignOp>);
MTL_STANDIN_KERNEL("signed_mul_fused", SignedMulKernel);
MTL_STANDIN_KERNEL("signed_mul_fused_channel4", SignedMulKernel);
MTL_STANDIN_KERNEL("tan", UnaryKernel<TanOp>);
MTL_STANDIN_KERNEL("sqrt", UnaryKernel<SqrtOp>);
MTL_STANDIN_KERNEL("sin", UnaryKernel<SinOp>);
MTL_STANDIN_KERNEL("asin", UnaryKernel<AsinOp>);
MTL_STANDIN_KERNEL("atan", UnaryKernel<AtanOp>);
MTL_STANDIN_KERNEL("tanh", UnaryKernel<TanhOp>);
MTL_STANDIN_KERNEL("log", UnaryKernel<LogOp>);
MTL_STANDIN_KERNEL("exp", UnaryKernel<ExpOp>);
MTL_STANDIN_KERNEL("softplus", UnaryKernel<SoftplusOp>);
MTL_STANDIN_KERNEL("relu6", UnaryKernel<Relu6Op>);
MTL_STANDIN_KERNEL("selu", UnaryKernel<SeluOp>);
MTL_STANDIN_KERNEL("clip", UnaryKernel<ClipOp>);
MTL_STANDIN_KERNEL("pow", UnaryKernel<PowOp>);

}  // namespace mtl_standin
