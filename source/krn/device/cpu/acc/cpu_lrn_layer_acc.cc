// Cross-channel normalisations: LRN and Normalize.
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "krn/core/macro.h"
#include "krn/device/cpu/acc/cpu_acc_helpers.h"
#include "krn/device/cpu/acc/cpu_norm_layer_acc.h"
#include "krn/interpreter/layer_param/lrn_layer_param.h"
#include "krn/interpreter/layer_param/normalize_layer_param.h"
#include "krn/layer/normalize_rule.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/norm_statistics.h"

namespace krni {

// Nothing is prepared for a shape; Forward derives its sizes from the output dims on each run.
Status CpuLRNLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return Status();
}

// Works in two stages: sums of squares over neighbouring channels are gathered for the whole blob,
// then each element is divided by a power of its sum. Elements whose float result cannot be relied
// on are worked out again in double.
Status CpuLRNLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<LRNLayerParam*>(param_);
    if (!param) {
        return Status(KRNERR_MODEL_ERR, "Error: LRNLayerParam is empyt");
    }
    if (!FloatInOut(inputs, outputs)) {
        return UnsupportedDataType("CpuLRNLayerAcc", outputs);
    }
    const DimsVector& dims = outputs[0]->GetBlobDesc().dims;
    RETURN_ON_NEQ(CheckChannelWeights("CpuLRNLayerAcc", dims, 0, 0), KRN_OK);
    const int batch    = dims[0];
    const int channels = dims[1];
    const int plane    = DimsVectorUtils::Count(dims, 2);
    // Channels on each side of the centre: a size of 5 gives 2, so channel m sums m - 2 .. m + 2.
    const int half     = (param->size - 1) / 2;
    std::vector<float> sums(static_cast<size_t>(DimsVectorUtils::Count(dims)), 0.0f);
    const float* in = BlobData<float>(inputs[0]);
    float* out      = BlobData<float>(outputs[0]);
    for (int n = 0; n < batch; ++n) {
        for (int m = 0; m < channels; ++m) {
            float* sum = sums.data() + (n * channels + m) * plane;
            // The window is cut at the first and last channel; with size 5, channel 0 sums only
            // channels 0 .. 2.
            for (int k = std::max(0, m - half); k < std::min(channels, m + half + 1); ++k) {
                const float* x = in + (n * channels + k) * plane;
                for (int i = 0; i < plane; ++i) {
                    // Squares and adds in double but rounds back to float after each channel, so
                    // the running sum has float precision and range.
                    sum[i] = static_cast<float>(double(sum[i]) + double(x[i]) * double(x[i]));
                }
            }
        }
    }
    // Divided by the nominal window, not the part of it inside the channels.
    const float a = param->alpha / static_cast<float>(param->size);
    for (size_t i = 0; i < sums.size(); ++i) {
        // With size 5, alpha 1, bias 1 and beta 0.5, a sum of 40 gives a base of 40 * 0.2 + 1 = 9
        // and a divisor of 3, so an input of 6 becomes 2.
        const float base    = sums[i] * a + param->bias;
        const float divisor = powf(base, param->beta);
        out[i]              = in[i] / divisor;
        // Squares past about 1.8e19 (or below about 1e-23) leave float's
        // range, and so may the power, where the rule's value is finite and
        // no 0: such an element is taken in double, as the rule takes it.
        if (!FloatStatisticsHold(sums[i], base) || !std::isnormal(divisor)) {
            // Recovers batch, channel and position from the flat index. With 3 channels and a
            // plane of 4, i = 17 gives n = 1, m = 1, p = 1. An empty plane leaves sums empty, so
            // there is no division by 0.
            const int n = static_cast<int>(i / plane) / channels, m = static_cast<int>(i / plane) % channels;
            const int p = static_cast<int>(i % plane), first = std::max(0, m - half);
            // The lambda's k counts from the first channel of the cut window. It reads neighbours
            // from the input after earlier outputs were written, so input and output must be
            // separate buffers.
            const double sum = SquaresInDouble(std::min(channels, m + half + 1) - first, [&](long k) {
                return in[(static_cast<long>(n) * channels + first + k) * plane + p];
            });
            // Divided again in double because the float a above is already rounded.
            const double scale = static_cast<double>(param->alpha) / param->size;
            out[i] = static_cast<float>(in[i] / std::pow(sum * scale + param->bias, double(param->beta)));
        }
    }
    return Status();
}

// Returns true when the combination is NOT supported. The three values go into a temporary record
// so that the shared rule can judge them; its other fields keep their defaults.
bool CheckNormalizeLayerParam(int p, int axis, int across_spatial) {
    NormalizeLayerParam param;
    param.p = p;
    param.axis = axis;
    param.across_spatial = across_spatial;
    return NormalizeFaultOf(param) != NormalizeFault::kNone;
}

Status CpuNormalizeLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return Status();
}

// Divides each element by a norm taken across the channels at the same batch and position. The
// work array holds one norm per position and is reused for each batch entry.
Status CpuNormalizeLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (inputs.empty()) {
        LOGE("Error: invalid inputs count\n");
        return Status(KRNERR_LAYER_ERR, "layer's inputs size must >= 2");
    }
    auto* param = dynamic_cast<NormalizeLayerParam*>(param_);
    if (!param) {
        LOGE("Error: layer param is nil\n");
        return Status(KRNERR_MODEL_ERR, "Error: layer param is nil");
    }
    if (CheckNormalizeLayerParam(param->p, param->axis, param->across_spatial)) {
        LOGE("Error: layer param is not supported now\n");
        return Status(KRNERR_COMMAND_QUEUE, "Error: layer param is not supported now");
    }
    if (!FloatInOut(inputs, outputs)) {
        return UnsupportedDataType("CpuNormalizeLayerAcc", outputs);
    }
    const DimsVector& dims = outputs[0]->GetBlobDesc().dims;
    RETURN_ON_NEQ(CheckChannelWeights("CpuNormalizeLayerAcc", dims, 0, 0), KRN_OK);
    const int channels = dims[1];
    const int plane    = DimsVectorUtils::Count(dims, 2);
    const int p        = param->p;
    std::vector<float> work(plane);
    // The channel test matters because the maximum and minimum start from channel 0, which must
    // exist.
    for (int n = 0; n < dims[0] && channels > 0; ++n) {
        const float* in = BlobData<float>(inputs[0]) + n * channels * plane;
        float* out      = BlobData<float>(outputs[0]) + n * channels * plane;
        // These two values of p select the largest and the smallest signed value, not the largest
        // or smallest magnitude.
        if (p == INT_MAX || p == INT_MIN) {
            // Starting from channel 0 instead of zeros keeps the maximum right when all values are
            // negative, and the minimum when all are positive.
            std::copy(in, in + plane, work.begin());
            for (int c = 1; c < channels; ++c) {
                for (int i = 0; i < plane; ++i) {
                    const float x = in[c * plane + i];
                    work[i]       = p == INT_MAX ? std::max(work[i], x) : std::min(work[i], x);
                }
            }
        } else {
            std::fill(work.begin(), work.end(), 0.0f);
            for (int c = 0; c < channels; ++c) {
                for (int i = 0; i < plane; ++i) {
                    const float x = in[c * plane + i];
                    // For p = 2 this is the sum of squares; the root is taken once all channels
                    // are in.
                    work[i] += p == 1 ? std::fabs(x) : x * x;
                }
            }
            // A position whose float sum falls short of the rule gets a NaN
            // divisor and is taken in double below.
            for (float& w : work) {
                const bool holds = FloatStatisticsHold(w, p == 2 ? std::max(w, param->epsilon * param->epsilon) : 1.0f);
                // Channels 3 and 4 sum to 25 and give a norm of 5. For p = 2 epsilon is the lower
                // bound of the divisor, so a positive one keeps an all-zero position from dividing
                // by 0.
                w = p == 2 ? std::max(sqrtf(w), param->epsilon) : w;
                // NaN serves as the mark for "redo in double", so no second array is needed.
                w = holds ? w : std::numeric_limits<float>::quiet_NaN();
            }
        }
        for (int c = 0; c < channels; ++c) {
            for (int i = 0; i < plane; ++i) out[c * plane + i] = in[c * plane + i] / work[i];
        }
        // Limited to p 1 and 2 because only they set the mark; with the maximum or minimum, a NaN
        // comes from the data. The pass reads the input again after the output was written, so the
        // two must not share a buffer.
        for (int i = 0; i < plane && (p == 1 || p == 2); ++i) {
            if (!std::isnan(work[i])) continue;
            const double norm = NormInDouble(p, param->epsilon, channels, [&](long c) { return in[c * plane + i]; });
            for (int c = 0; c < channels; ++c) out[c * plane + i] = static_cast<float>(in[c * plane + i] / norm);
        }
    }
    return Status();
}

REGISTER_CPU_ACC(CpuLRNLayerAcc, LAYER_LRN);
REGISTER_CPU_ACC(CpuNormalizeLayerAcc, LAYER_NORMALIZE);

}  // namespace krni
