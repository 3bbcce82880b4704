#ifndef KRN_DEVICE_CPU_ACC_CPU_CHANNEL_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_CHANNEL_LAYER_ACC_H_

#include <memory>
#include <vector>

#include "krn/device/cpu/cpu_layer_acc.h"

namespace krni {

// Per-channel and parameterised element-wise kinds on dense NCHW data: input 0
// to output 0, both of the same dims. Shape faults (rank below 2, weight lists
// shorter than the channel count, input and output counts that differ) give
// 0x1000 before anything is written. `computes` (of data_type) is the
// ComputesDataType the layer asks when the instance is made: Forward computes
// every type it lets through.
#define DECLARE_CPU_CHANNEL_ACC(class_name, computes)                                                 \
    class class_name : public CpuLayerAcc {                                                           \
    public:                                                                                           \
        bool ComputesDataType(DataType data_type) override { return computes; }                       \
        Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override; \
        Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override; \
    }

// Base of the kinds whose resource holds weights along the channels: the
// acceleration works on a float copy of the resource, made when the instance
// is made by the resource generator of `resource_type` (half weights widened
// by value), so that no forward reads halves as floats.
class CpuFloatWeightsLayerAcc : public CpuLayerAcc {
public:
    // Float, which every member's Forward computes: the layer refuses others
    // (quantised int8) when the instance is made.
    bool ComputesDataType(DataType data_type) override { return data_type == DATA_TYPE_FLOAT; }
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;

protected:
    explicit CpuFloatWeightsLayerAcc(LayerType resource_type);

private:
    LayerType resource_type_;
    std::shared_ptr<LayerResource> float_resource_;
};

// x < 0 ? x * slope[c] : x on float (slope[0] for every channel when shared
// or when the resource holds one slope).
class CpuPReluLayerAcc : public CpuFloatWeightsLayerAcc {
public:
    CpuPReluLayerAcc();
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

// x + bias[c] on float.
class CpuBiasAddLayerAcc : public CpuFloatWeightsLayerAcc {
public:
    CpuBiasAddLayerAcc();
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};
// v = (sign(x - alpha) + beta) / gamma per element, then every channel times
// channel 0's v (channel 0 squared) on float.
DECLARE_CPU_CHANNEL_ACC(CpuSignedMulLayerAcc, data_type == DATA_TYPE_FLOAT);
// Logical shift of 32-bit words by bits mod 32 (left unless direction is 0).
// Int32, and the unnamed four-byte word type (6).
DECLARE_CPU_CHANNEL_ACC(CpuBitShiftLayerAcc, data_type == DATA_TYPE_INT32 || static_cast<int>(data_type) == 6);

#undef DECLARE_CPU_CHANNEL_ACC

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_CHANNEL_LAYER_ACC_H_
