#ifndef KRN_DEVICE_CPU_ACC_CPU_NORM_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_NORM_LAYER_ACC_H_

#include <memory>
#include <vector>

#include "krn/device/cpu/acc/cpu_channel_layer_acc.h"
#include "krn/device/cpu/cpu_layer_acc.h"

namespace krni {

// Normalisations of float NCHW data (plane = product of the dims after C):
// input 0 to output 0. Input and output must be float and of equal counts
// (0x4000 "Error: <class> layer acc dont support datatype" otherwise); rank
// below 2 or weight lists shorter than the extent they serve give 0x1000;
// every check comes before the first write. The standardising kinds
// (instance, layer and group norm) compute alike, in double and in element
// order: the mean first, then the variance as the mean of the squared
// deviations from it, never negative; then (x - mean) / sqrt(var + eps) *
// scale + bias, rounded to float once.

// x * scale[c] + bias[c] from a BatchNormLayerResource (one scale, and bias,
// serves every channel); registered under LAYER_BATCH_NORM and LAYER_BATCH_NORM_EX.
class CpuBatchNormLayerAcc : public CpuFloatWeightsLayerAcc {
public:
    CpuBatchNormLayerAcc();
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

protected:
    CpuBatchNormLayerAcc(LayerType resource_type, const char* name);

private:
    const char* name_;
};

// The same map for the Scale kind (its bias is added whenever it has data).
class CpuScaleLayerAcc : public CpuBatchNormLayerAcc {
public:
    CpuScaleLayerAcc();
};

// Per (n, c), with scale[c] and bias[c] of the resource.
class CpuInstanceNormLayerAcc : public CpuFloatWeightsLayerAcc {
public:
    CpuInstanceNormLayerAcc();
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

// Float only, when made and at Forward alike (the layer refuses quantised
// int8 when the instance is made).
#define DECLARE_CPU_NORM_ACC(class_name)                                                                  \
    class class_name : public CpuLayerAcc {                                                              \
    public:                                                                                              \
        bool ComputesDataType(DataType data_type) override { return data_type == DATA_TYPE_FLOAT; }      \
        Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;    \
        Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;    \
    }

// Over the trailing reduce_dims_size dims, scale and bias from inputs 1 and 2.
DECLARE_CPU_NORM_ACC(CpuLayerNormLayerAcc);
// Over each group of C / group channels, per-channel scale and bias from
// inputs 1 and 2 (an absent or empty input 2 means no bias).
DECLARE_CPU_NORM_ACC(CpuGroupNormLayerAcc);
// x / (bias + alpha / size * sum of squares over the channel window) ^ beta.
DECLARE_CPU_NORM_ACC(CpuLRNLayerAcc);
// x divided by the Lp norm (1, 2, max or min) over the channels of its sample.
DECLARE_CPU_NORM_ACC(CpuNormalizeLayerAcc);

#undef DECLARE_CPU_NORM_ACC

// True when this device cannot serve the configuration: across_spatial set,
// axis other than 1, or p other than 1, 2, INT_MAX (max) or INT_MIN (min) —
// the Normalize kind's rule (NormalizeFaultOf), which the layer's shape step
// refuses first.
bool CheckNormalizeLayerParam(int p, int axis, int across_spatial);

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_NORM_LAYER_ACC_H_
