#include "krn/device/cpu/acc/cpu_reduce_layer_acc.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/reduce_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/nan_rule.h"
#include "krn/utils/norm_statistics.h"

namespace krni {

Status CalculateReduceDims(Blob* input, ReduceLayerParam* param, std::vector<ReduceStep>& steps) {
    DimsVector dims       = input->GetBlobDesc().dims;
    std::vector<int> axes = param->axes;
    std::sort(axes.begin(), axes.end());
    steps.clear();
    for (int axis : axes) {
        const int outer_dim = DimsVectorUtils::Count(dims, 0, axis);
        const int channels  = dims[axis];
        const int inner_dim = DimsVectorUtils::Count(dims, axis + 1);
        steps.emplace_back(outer_dim, channels, inner_dim);
        dims[axis] = 1;
    }
    return Status();
}

CpuReduceLayerAcc::~CpuReduceLayerAcc() = default;

Status CpuReduceLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return Status();
}

Status CpuReduceLayerAcc::PreCalculateReduce(float* dst, float* src, int count) {
    if (count > 0) std::memcpy(dst, src, count * sizeof(float));
    return Status();
}
Status CpuReduceLayerAcc::PreCalculateReduce(int* dst, int* src, int count) {
    if (count > 0) std::memcpy(dst, src, count * sizeof(int));
    return Status();
}
Status CpuReduceLayerAcc::PostCalculateReduce(float* dst, float* src, int count) {
    if (count > 0) std::memcpy(dst, src, count * sizeof(float));
    return Status();
}
Status CpuReduceLayerAcc::PostCalculateReduce(int* dst, int* src, int count) {
    if (count > 0) std::memcpy(dst, src, count * sizeof(int));
    return Status();
}

namespace {

// The input's values with its reduced axes moved after the kept ones (each
// group in its order), and the one step that reduces them all (each value
// alone where no axis is reduced: an int32 kind's whole rule is its step).
std::vector<int> ReducedAxesLast(const int* input, const DimsVector& dims, const std::vector<int>& axes,
                                 std::vector<ReduceStep>* steps) {
    const int rank = static_cast<int>(dims.size());
    std::vector<bool> reduced(rank, false);
    for (int axis : axes) reduced[axis] = true;
    std::vector<int> order;
    int kept = 1, along = 1;
    for (int axis = 0; axis < rank; ++axis) {
        if (!reduced[axis]) {
            order.push_back(axis);
            kept *= dims[axis];
        }
    }
    for (int axis = 0; axis < rank; ++axis) {
        if (reduced[axis]) {
            order.push_back(axis);
            along *= dims[axis];
        }
    }
    std::vector<int> strides(rank, 1);
    for (int axis = rank - 2; axis >= 0; --axis) strides[axis] = strides[axis + 1] * dims[axis + 1];
    const int count = DimsVectorUtils::Count(dims);
    std::vector<int> moved(std::max(count, 0));
    for (int j = 0; j < count; ++j) {
        int rest = j, offset = 0;
        for (int k = rank - 1; k >= 0; --k) {
            offset += rest % dims[order[k]] * strides[order[k]];
            rest /= dims[order[k]];
        }
        moved[j] = input[offset];
    }
    steps->clear();
    steps->emplace_back(kept, along, 1);
    return moved;
}

}  // namespace

template <typename T>
void CpuReduceLayerAcc::Process(Blob* input, Blob* output, const std::vector<ReduceStep>& axis_steps) {
    const int in_count  = DimsVectorUtils::Count(input->GetBlobDesc().dims);
    const int out_count = DimsVectorUtils::Count(output->GetBlobDesc().dims);
    std::vector<T> current(std::max(in_count, 0));
    std::vector<ReduceStep> steps = axis_steps;
    if constexpr (std::is_same<T, int>::value) {
        // int32 values are reduced over every axis in one step: a step per
        // axis would hand the next one its truncated mean or log, and the
        // mean of truncated means is no mean.
        auto* param = dynamic_cast<ReduceLayerParam*>(param_);
        std::vector<int> moved = ReducedAxesLast(BlobData<int>(input), input->GetBlobDesc().dims, param->axes, &steps);
        PreCalculateReduce(current.data(), moved.data(), in_count);
    } else {
        PreCalculateReduce(current.data(), BlobData<T>(input), in_count);
    }
    for (const ReduceStep& step : steps) {
        std::vector<T> next(std::get<0>(step) * std::get<2>(step), T(0));
        CalculateReduce(next.data(), current.data(), std::get<0>(step), std::get<1>(step), std::get<2>(step));
        current.swap(next);
    }
    PostCalculateReduce(BlobData<T>(output), current.data(), out_count);
}

Status CpuReduceLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (inputs.empty() || outputs.empty()) {
        LOGE("Error: invalid inputs count\n");
        return Status(KRNERR_LAYER_ERR, "Error: invalid inputs count");
    }
    auto* param = dynamic_cast<ReduceLayerParam*>(param_);
    if (!param) {
        LOGE("Error: layer param is invalid\n");
        return Status(KRNERR_MODEL_ERR, "Error: layer param is invalid");
    }
    const DimsVector& dims = inputs[0]->GetBlobDesc().dims;
    // The layer normalises the axes; anything else would index past the dims.
    int64_t reduced = 1;
    for (int axis : param->axes) {
        if (axis < 0 || axis >= static_cast<int>(dims.size())) {
            LOGE("Error: CpuReduceLayerAcc axis %d out of range\n", axis);
            return Status(KRNERR_PARAM_ERR, "Error: CpuReduceLayerAcc axis out of range");
        }
    }
    std::vector<ReduceStep> steps;
    Status status = CalculateReduceDims(inputs[0], param, steps);
    if (status != KRN_OK) {
        LOGE("CpuReduceLayerAcc: Calculate reduce dims failed\n");
        return status;
    }
    if (!steps.empty()) {
        reduced = int64_t(std::get<0>(steps.back())) * std::get<2>(steps.back());
    } else {
        reduced = DimsVectorUtils::Count(dims);
    }
    // No value to reduce: what the walk would give is its starting value, no
    // reduction of the input (the layer refuses such a model when it is made).
    if (DimsVectorUtils::Count(dims) == 0 && reduced != 0) {
        LOGE("Error: CpuReduceLayerAcc input holds no element\n");
        return Status(KRNERR_PARAM_ERR, "Error: CpuReduceLayerAcc input holds no element");
    }
    if (DimsVectorUtils::Count(outputs[0]->GetBlobDesc().dims) != reduced) {
        LOGE("Error: CpuReduceLayerAcc output dims do not hold the result\n");
        return Status(KRNERR_PARAM_ERR, "Error: CpuReduceLayerAcc output dims do not hold the result");
    }
    const DataType type = outputs[0]->GetBlobDesc().data_type;
    if (type == DATA_TYPE_FLOAT && inputs[0]->GetBlobDesc().data_type == type) {
        Process<float>(inputs[0], outputs[0], steps);
    } else if (type == DATA_TYPE_INT32 && inputs[0]->GetBlobDesc().data_type == type) {
        Process<int>(inputs[0], outputs[0], steps);
    } else {
        LOGE("Error: CpuReduceLayerAcc layer acc dont support datatype: %d\n", type);
        return Status(KRNERR_MODEL_ERR, "Error: CpuReduceLayerAcc layer acc dont support datatype");
    }
    return Status();
}

namespace {

// int32 arithmetic wraps (signed overflow is undefined); doubles are
// saturated to int, NaN to 0.
int WrapAdd(int a, int b) {
    return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int ToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT_MAX;
    if (v <= -2147483648.0) return INT_MIN;
    return static_cast<int>(v);
}

// out = acc(out, x) over the channels, from `start`.
template <typename T, typename Acc>
void Walk(T* output, const T* input, int outer_dim, int channels, int inner_dim, T start, Acc acc) {
    std::fill(output, output + outer_dim * inner_dim, start);
    for (int o = 0; o < outer_dim; ++o) {
        for (int c = 0; c < channels; ++c) {
            const T* in = input + (o * channels + c) * inner_dim;
            T* out      = output + o * inner_dim;
            for (int i = 0; i < inner_dim; ++i) {
                out[i] = acc(out[i], in[i]);
            }
        }
    }
}

// An int32 result that is no wrapping int32 sum (a mean, a root, a log) lies
// in or near int32's range whatever its sum does: the values are accumulated
// exactly in Acc (int64 or double) and converted once by finish(acc, channels).
template <typename Acc, typename Add, typename Finish>
void WalkExact(int* output, const int* input, int outer_dim, int channels, int inner_dim, Add add, Finish finish) {
    std::vector<Acc> sum(inner_dim);
    for (int o = 0; o < outer_dim; ++o) {
        std::fill(sum.begin(), sum.end(), Acc(0));
        for (int c = 0; c < channels; ++c) {
            const int* in = input + (o * channels + c) * inner_dim;
            for (int i = 0; i < inner_dim; ++i) sum[i] = add(sum[i], in[i]);
        }
        for (int i = 0; i < inner_dim; ++i) output[o * inner_dim + i] = finish(sum[i], channels);
    }
}

int64_t AddExact(int64_t a, int x) { return a + x; }

}  // namespace

// Kinds: Pre and Post map single values (identity unless said), Reduce one step.
struct ReduceIdentity {
    static float Pre(float x) { return x; }
    static int Pre(int x) { return x; }
    static float Post(float x) { return x; }
    static int Post(int x) { return x; }
};

struct ReduceSumOp : ReduceIdentity {
    static void Reduce(float* out, const float* in, int o, int c, int i) {
        Walk<float>(out, in, o, c, i, 0.0f, [](float a, float x) { return x + a; });
    }
    static void Reduce(int* out, const int* in, int o, int c, int i) { Walk<int>(out, in, o, c, i, 0, WrapAdd); }
};

struct ReduceMeanOp : ReduceIdentity {
    static void Reduce(float* out, const float* in, int o, int c, int i) {
        const float r = 1.0f / static_cast<float>(c);
        Walk<float>(out, in, o, c, i, 0.0f, [r](float a, float x) { return x * r + a; });
    }
    // The exact sum's quotient, truncated toward zero.
    static void Reduce(int* out, const int* in, int o, int c, int i) {
        WalkExact<int64_t>(out, in, o, c, i, AddExact,
                           [](int64_t sum, int count) { return static_cast<int>(sum / count); });
    }
};

// A NaN among the reduced values makes the float maximum and minimum NaN.
struct ReduceMaxOp : ReduceIdentity {
    static void Reduce(float* out, const float* in, int o, int c, int i) {
        Walk<float>(out, in, o, c, i, kMaxStart, KeepNanMax);
    }
    static void Reduce(int* out, const int* in, int o, int c, int i) {
        Walk<int>(out, in, o, c, i, INT_MIN, [](int a, int x) { return x < a ? a : x; });
    }
};

struct ReduceMinOp : ReduceIdentity {
    static void Reduce(float* out, const float* in, int o, int c, int i) {
        Walk<float>(out, in, o, c, i, kMinStart, KeepNanMin);
    }
    static void Reduce(int* out, const int* in, int o, int c, int i) {
        Walk<int>(out, in, o, c, i, INT_MAX, [](int a, int x) { return a <= x ? a : x; });
    }
};

struct ReduceProdOp : ReduceIdentity {
    static void Reduce(float* out, const float* in, int o, int c, int i) {
        Walk<float>(out, in, o, c, i, 1.0f, [](float a, float x) { return x * a; });
    }
    static void Reduce(int* out, const int* in, int o, int c, int i) {
        Walk<int>(out, in, o, c, i, 1, [](int a, int x) {
            return static_cast<int>(static_cast<uint32_t>(x) * static_cast<uint32_t>(a));
        });
    }
};

// The absolute value is each value's own step (Pre), so a reduction over no
// axis, which takes Pre and Post alone, gives it too.
struct ReduceL1Op : ReduceSumOp {
    static float Pre(float x) { return std::fabs(x); }
    static int Pre(int x) { return x < 0 ? static_cast<int>(0u - static_cast<uint32_t>(x)) : x; }
};

// Of int32 values, a sum of squares as int32 arithmetic wraps.
struct ReduceSumSquareOp : ReduceSumOp {
    static float Pre(float x) { return x * x; }
    static int Pre(int x) { return static_cast<int>(static_cast<uint32_t>(x) * static_cast<uint32_t>(x)); }
};

// The int32 root and log are taken of the exact sum.
struct ReduceL2Op : ReduceIdentity {
    using ReduceIdentity::Pre;
    using ReduceIdentity::Post;
    static float Pre(float x) { return x * x; }
    static float Post(float x) { return sqrtf(x); }
    static void Reduce(float* out, const float* in, int o, int c, int i) { ReduceSumOp::Reduce(out, in, o, c, i); }
    static void Reduce(int* out, const int* in, int o, int c, int i) {
        WalkExact<double>(out, in, o, c, i, [](double a, int x) { return double(x) * double(x) + a; },
                          [](double sum, int) { return ToInt(std::sqrt(sum)); });
    }
};

struct ReduceLogSumOp : ReduceIdentity {
    using ReduceIdentity::Post;
    static float Post(float x) { return logf(x); }
    static void Reduce(float* out, const float* in, int o, int c, int i) { ReduceSumOp::Reduce(out, in, o, c, i); }
    static void Reduce(int* out, const int* in, int o, int c, int i) {
        WalkExact<int64_t>(out, in, o, c, i, AddExact,
                           [](int64_t sum, int) { return ToInt(std::log(double(sum))); });
    }
};

// Each position's maximum is taken out before exp so it cannot overflow; an
// infinite or NaN maximum is not (inf - inf would turn +inf into NaN), so a
// +inf among the values gives +inf and a NaN NaN.
struct ReduceLogSumExpOp : ReduceIdentity {
    static void Reduce(float* output, const float* input, int outer, int channels, int inner) {
        std::vector<float> m(inner);
        for (int o = 0; o < outer; ++o) {
            const float* in = input + o * channels * inner;
            float* out      = output + o * inner;
            std::fill(m.begin(), m.end(), -FLT_MAX);
            std::fill(out, out + inner, 0.0f);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < inner; ++i) m[i] = KeepNanMax(m[i], in[c * inner + i]);
            for (int i = 0; i < inner; ++i) m[i] = std::isfinite(m[i]) ? m[i] : 0.0f;
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < inner; ++i) out[i] = expf(in[c * inner + i] - m[i]) + out[i];
            for (int i = 0; i < inner; ++i) out[i] = logf(out[i]) + m[i];
        }
    }
    static void Reduce(int* output, const int* input, int outer, int channels, int inner) {
        std::vector<int> m(inner);
        std::vector<double> sum(inner);
        for (int o = 0; o < outer; ++o) {
            const int* in = input + o * channels * inner;
            int* out      = output + o * inner;
            std::fill(m.begin(), m.end(), INT_MIN);
            std::fill(out, out + inner, 0);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < inner; ++i) m[i] = m[i] < in[c * inner + i] ? in[c * inner + i] : m[i];
            // The sum of exponentials is truncated once, with its log: each
            // term below the maximum's 1 would be lost to a running int.
            std::fill(sum.begin(), sum.end(), 0.0);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < inner; ++i) sum[i] += std::exp(double(int64_t(in[c * inner + i]) - m[i]));
            for (int i = 0; i < inner; ++i) out[i] = ToInt(double(m[i]) + std::log(sum[i]));
        }
    }
};

namespace {

// The kinds whose float groups may be taken in double, and as what. The
// mean sums x / n, which stays in float's range but loses quotients below
// float's least normal value.
template <typename Op>
struct Retaken : std::false_type {};
template <RetakenReduction K>
struct RetakenAs : std::true_type {
    static constexpr RetakenReduction kind = K;
};
template <>
struct Retaken<ReduceSumOp> : RetakenAs<RetakenReduction::kSum> {};
template <>
struct Retaken<ReduceMeanOp> : RetakenAs<RetakenReduction::kMean> {};
template <>
struct Retaken<ReduceLogSumOp> : RetakenAs<RetakenReduction::kLogSum> {};
template <>
struct Retaken<ReduceL2Op> : RetakenAs<RetakenReduction::kL2> {};
template <>
struct Retaken<ReduceProdOp> : RetakenAs<RetakenReduction::kProd> {};

// Every float output that falls short of the rule taken in double from the
// input, over the record's axes (which Forward checked).
void TakeInDouble(RetakenReduction kind, const std::vector<int>& axes, Blob* input, Blob* output) {
    const DimsVector& dims = input->GetBlobDesc().dims;
    const float* in        = BlobData<float>(input);
    float* out             = BlobData<float>(output);
    const int count        = DimsVectorUtils::Count(output->GetBlobDesc().dims);
    const std::function<double(long)> value = [in](long j) { return in[j]; };
    const RetakenGroups groups(kind, dims, axes);
    for (int o = 0; o < count; ++o) {
        groups.RetakeWhereShort(o, value, out[o]);
    }
}

}  // namespace

template <typename Op>
Status CpuReduceKindLayerAcc<Op>::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(CpuReduceLayerAcc::Forward(inputs, outputs), KRN_OK);
    if constexpr (Retaken<Op>::value) {
        if (outputs[0]->GetBlobDesc().data_type == DATA_TYPE_FLOAT) {
            TakeInDouble(Retaken<Op>::kind, dynamic_cast<ReduceLayerParam*>(param_)->axes, inputs[0], outputs[0]);
        }
    }
    return Status();
}

template <typename Op>
Status CpuReduceKindLayerAcc<Op>::PreCalculateReduce(float* dst, float* src, int count) {
    for (int i = 0; i < count; ++i) dst[i] = Op::Pre(src[i]);
    return Status();
}
template <typename Op>
Status CpuReduceKindLayerAcc<Op>::PreCalculateReduce(int* dst, int* src, int count) {
    for (int i = 0; i < count; ++i) dst[i] = Op::Pre(src[i]);
    return Status();
}
template <typename Op>
Status CpuReduceKindLayerAcc<Op>::PostCalculateReduce(float* dst, float* src, int count) {
    for (int i = 0; i < count; ++i) dst[i] = Op::Post(src[i]);
    return Status();
}
template <typename Op>
Status CpuReduceKindLayerAcc<Op>::PostCalculateReduce(int* dst, int* src, int count) {
    for (int i = 0; i < count; ++i) dst[i] = Op::Post(src[i]);
    return Status();
}
template <typename Op>
Status CpuReduceKindLayerAcc<Op>::CalculateReduce(float* output, float* input, int outer_dim, int channels,
                                                  int inner_dim) {
    Op::Reduce(output, input, outer_dim, channels, inner_dim);
    return Status();
}
template <typename Op>
Status CpuReduceKindLayerAcc<Op>::CalculateReduce(int* output, int* input, int outer_dim, int channels,
                                                  int inner_dim) {
    Op::Reduce(output, input, outer_dim, channels, inner_dim);
    return Status();
}

template class CpuReduceKindLayerAcc<ReduceSumOp>;
template class CpuReduceKindLayerAcc<ReduceMeanOp>;
template class CpuReduceKindLayerAcc<ReduceMaxOp>;
template class CpuReduceKindLayerAcc<ReduceMinOp>;
template class CpuReduceKindLayerAcc<ReduceProdOp>;
template class CpuReduceKindLayerAcc<ReduceL1Op>;
template class CpuReduceKindLayerAcc<ReduceSumSquareOp>;
template class CpuReduceKindLayerAcc<ReduceL2Op>;
template class CpuReduceKindLayerAcc<ReduceLogSumOp>;
template class CpuReduceKindLayerAcc<ReduceLogSumExpOp>;

REGISTER_CPU_ACC(CpuReduceSumLayerAcc, LAYER_REDUCE_SUM);
REGISTER_CPU_ACC(CpuReduceMeanLayerAcc, LAYER_REDUCE_MEAN);
REGISTER_CPU_ACC(CpuReduceMaxLayerAcc, LAYER_REDUCE_MAX);
REGISTER_CPU_ACC(CpuReduceMinLayerAcc, LAYER_REDUCE_MIN);
REGISTER_CPU_ACC(CpuReduceProdLayerAcc, LAYER_REDUCE_PROD);
REGISTER_CPU_ACC(CpuReduceL1LayerAcc, LAYER_REDUCE_L1);
REGISTER_CPU_ACC(CpuReduceSumSquareLayerAcc, LAYER_REDUCE_SUM_SQUARE);
REGISTER_CPU_ACC(CpuReduceL2LayerAcc, LAYER_REDUCE_L2);
REGISTER_CPU_ACC(CpuReduceLogSumLayerAcc, LAYER_REDUCE_LOG_SUM);
REGISTER_CPU_ACC(CpuReduceLogSumExpLayerAcc, LAYER_REDUCE_LOG_SUM_EXP);

}  // namespace krni
