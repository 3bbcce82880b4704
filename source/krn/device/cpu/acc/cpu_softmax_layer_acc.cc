/*
 * Softmax, log-softmax and arg max/min, which view the tensor as (outer, channels, inner) around
 * one axis, so element (o, c, i) lies at (o * channels + c) * inner + i. The two softmax kernels
 * share SoftmaxForward, which finishes one outer block at a time: column maxima, exponentials,
 * sums, then results, each step sweeping rows of `inner` neighbouring values. Around every block,
 * SoftmaxHeldColumns sees the input before the first write and gets the output after the last. The
 * arg kernel checks its record, types and sizes, then runs one template for float and int32.
 */
#include "krn/device/cpu/acc/cpu_softmax_layer_acc.h"

#include <cmath>
#include <string>
#include <vector>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/arg_max_or_min_layer_param.h"
#include "krn/interpreter/layer_param/softmax_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/softmax_top.h"

namespace krni {

namespace {

// Softmax along the axis; with take_log its logarithm, x - max - log(sum):
// the log of the quotient would be -inf wherever the quotient underflows,
// for any finite x. The maximum is complete before any write, and each
// value is read before its own write, so input and output may alias. A
// column whose maximum is +inf takes the quotient's own values.
template <typename Param>
Status SoftmaxForward(const char* name, LayerParam* layer_param, const std::vector<Blob*>& inputs,
                      const std::vector<Blob*>& outputs, bool take_log) {
    auto* param = dynamic_cast<Param*>(layer_param);
    if (!param) {
        const std::string text = std::string("Error: ") + (take_log ? "LogSoftmaxLayerParam" : "SoftmaxLayerParam") +
                                 " is unsupported";
        LOGE("%s\n", text.c_str());
        return Status(KRNERR_MODEL_ERR, text);
    }
    if (inputs.empty() || outputs.empty()) {
        return Status(KRNERR_LAYER_ERR, "layer's inputs size must >= 1");
    }
    const DimsVector& dims = inputs[0]->GetBlobDesc().dims;
    const int rank         = static_cast<int>(dims.size());
    // The layer refuses such an axis first; a wrapped one would index another dim.
    if (param->axis < -rank || param->axis >= rank) {
        LOGE("Error: softmax axis %d is invalid for rank %d\n", param->axis, rank);
        return Status(KRNERR_PARAM_ERR, "softmax axis is invalid");
    }
    if (inputs[0]->GetBlobDesc().data_type != DATA_TYPE_FLOAT ||
        outputs[0]->GetBlobDesc().data_type != DATA_TYPE_FLOAT ||
        DimsVectorUtils::Count(outputs[0]->GetBlobDesc().dims) != DimsVectorUtils::Count(dims)) {
        LOGE("Error: %s layer acc dont support datatype: %d\n", name, outputs[0]->GetBlobDesc().data_type);
        return Status(KRNERR_MODEL_ERR, std::string("Error: ") + name + " layer acc dont support datatype");
    }
    // Axis -1 of a rank 4 tensor becomes 3. Dims {2, 3, 4, 5} with axis 1 give outer 2, channels 3
    // and inner 20.
    const int axis = param->axis < 0 ? param->axis + rank : param->axis;
    const int outer    = DimsVectorUtils::Count(dims, 0, axis);
    const int channels = dims[axis];
    const int inner    = DimsVectorUtils::Count(dims, axis + 1);
    const float* input = BlobData<float>(inputs[0]);
    float* output      = BlobData<float>(outputs[0]);
    // One value per column. In plain softmax t changes its meaning twice: first the maximum, then
    // the sum, then the reciprocal of the sum. The log form keeps the maximum in t to the end and
    // therefore needs log_sum beside it.
    std::vector<float> t(inner), log_sum(take_log ? inner : 0);
    SoftmaxHeldColumns held;
    // An axis of extent 0 must skip the body, because the maximum is seeded from row 0, which
    // would not exist.
    for (int o = 0; o < outer && channels > 0; ++o) {
        const float* x = input + o * channels * inner;
        float* y       = output + o * channels * inner;
        for (int i = 0; i < inner; ++i) t[i] = x[i];
        for (int c = 1; c < channels; ++c)
            for (int i = 0; i < inner; ++i) t[i] = x[c * inner + i] > t[i] ? x[c * inner + i] : t[i];
        // This has to stay between the finished maxima and the first write to y: when input and
        // output alias, the values in x are gone after that.
        held.Hold(x, t.data(), channels, inner, take_log);
        if (take_log) {
            for (int i = 0; i < inner; ++i) log_sum[i] = 0.0f;
            // With a finite maximum the largest exponent is 0, so expf cannot overflow and the sum
            // is at least 1. Values 1000 and 999 add 1 and about 0.368, where expf(1000) alone
            // would be infinite.
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < inner; ++i) log_sum[i] = expf(x[c * inner + i] - t[i]) + log_sum[i];
            for (int i = 0; i < inner; ++i) log_sum[i] = logf(log_sum[i]);
            // Works from x again instead of the exponentials. For a column 0, -200 the second
            // exponential underflows to 0 and the sum is 1, yet the result is (-200 - 0) - 0 =
            // -200.
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < inner; ++i) y[c * inner + i] = (x[c * inner + i] - t[i]) - log_sum[i];
            held.Write(y);
            continue;
        }
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < inner; ++i) y[c * inner + i] = expf(x[c * inner + i] - t[i]);
        // The maxima are already subtracted in y, so t is free to collect the sums, again starting
        // from row 0.
        for (int i = 0; i < inner; ++i) t[i] = y[i];
        for (int c = 1; c < channels; ++c)
            for (int i = 0; i < inner; ++i) t[i] = y[c * inner + i] + t[i];
        // One division per column, then a multiplication per element. The row holding a finite
        // maximum contributed exp(0) = 1, so the sum is not 0. A column 5, 5 gives 1, 1, sum 2,
        // factor 0.5 and results 0.5, 0.5.
        for (int i = 0; i < inner; ++i) t[i] = 1.0f / t[i];
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < inner; ++i) y[c * inner + i] = t[i] * y[c * inner + i];
        held.Write(y);
    }
    return Status();
}

// Walks each column with a step of `inner` and keeps the index of the best row rather than its
// value. A column 3, 7, 7 gives 1 for the maximum and 0 for the minimum. A float NaN makes both
// tests false, so one at index 0 stays the answer and a later one is not picked. The column needs
// at least one element, since index 0 is taken without a test.
template <typename T>
void ArgMaxOrMin(const T* x, int* out, int outer, int channels, int inner, bool max) {
    for (int o = 0; o < outer; ++o) {
        for (int i = 0; i < inner; ++i) {
            const T* column = x + o * channels * inner + i;
            int best        = 0;
            for (int c = 1; c < channels; ++c) {
                const T v = column[c * inner];
                const T b = column[best * inner];
                // Strict tests: among equal values the first index stays.
                if (max ? v > b : b > v) best = c;
            }
            out[o * inner + i] = best;
        }
    }
}

}  // namespace

// Nothing is cached between runs: Forward derives its extents from the current dims each time.
Status CpuSoftMaxLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return Status();
}
Status CpuLogSoftMaxLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return Status();
}
Status CpuArgMaxOrMinLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return Status();
}

Status CpuSoftMaxLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return SoftmaxForward<SoftmaxLayerParam>("CpuSoftMaxLayerAcc", param_, inputs, outputs, false);
}

Status CpuLogSoftMaxLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return SoftmaxForward<LogSoftmaxLayerParam>("CpuLogSoftMaxLayerAcc", param_, inputs, outputs, true);
}

Status CpuArgMaxOrMinLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<ArgMaxOrMinLayerParam*>(param_);
    if (!param || inputs.empty() || outputs.empty()) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    const DimsVector& dims = inputs[0]->GetBlobDesc().dims;
    // The layer normalises the axis; anything else would index past the dims.
    if (param->axis < 0 || param->axis >= static_cast<int>(dims.size())) {
        LOGE("Error: CpuArgMaxOrMinLayerAcc axis %d out of range\n", param->axis);
        return Status(KRNERR_PARAM_ERR, "Error: CpuArgMaxOrMinLayerAcc axis out of range");
    }
    const int outer    = DimsVectorUtils::Count(dims, 0, param->axis);
    const int channels = dims[param->axis];
    int inner          = DimsVectorUtils::Count(dims, param->axis + 1);
    // inner also serves as the step within a column, so it must not be 0. A tensor with a zero dim
    // is still refused below through its whole count.
    if (inner == 0) inner = 1;
    const DataType out_type = outputs[0]->GetBlobDesc().data_type;
    const DataType in_type  = inputs[0]->GetBlobDesc().data_type;
    // The output only has to be large enough, so one that keeps the axis as 1 and one that drops
    // it both pass. The product is taken in 64 bits so that it cannot wrap before the comparison.
    // Requiring a positive input count guarantees ArgMaxOrMin at least one row per column.
    if (out_type != DATA_TYPE_INT32 || (in_type != DATA_TYPE_FLOAT && in_type != DATA_TYPE_INT32) ||
        int64_t(DimsVectorUtils::Count(outputs[0]->GetBlobDesc().dims)) < int64_t(outer) * inner ||
        DimsVectorUtils::Count(dims) <= 0) {
        LOGE("Error: CpuArgMaxOrMinLayerAcc layer acc dont support datatype: %d\n", out_type);
        return Status(KRNERR_MODEL_ERR, "Error: CpuArgMaxOrMinLayerAcc layer acc dont support datatype");
    }
    int* out = BlobData<int>(outputs[0]);
    if (in_type == DATA_TYPE_FLOAT) {
        ArgMaxOrMin(BlobData<float>(inputs[0]), out, outer, channels, inner, param->mode != 0);
    } else {
        ArgMaxOrMin(BlobData<int>(inputs[0]), out, outer, channels, inner, param->mode != 0);
    }
    return Status();
}

REGISTER_CPU_ACC(CpuSoftMaxLayerAcc, LAYER_SOFTMAX);
REGISTER_CPU_ACC(CpuLogSoftMaxLayerAcc, LAYER_LOGSOFTMAX);
REGISTER_CPU_ACC(CpuArgMaxOrMinLayerAcc, LAYER_ARG_MAX_OR_MIN);

}  // namespace krni
