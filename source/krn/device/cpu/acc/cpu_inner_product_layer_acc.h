#ifndef KRN_DEVICE_CPU_ACC_CPU_INNER_PRODUCT_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_INNER_PRODUCT_LAYER_ACC_H_

#include <memory>
#include <vector>

#include "krn/device/cpu/cpu_layer_acc.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

// Fully connected layer in float, bfloat16 and int8 (zero points): output
// (N, O) from an input whose dims after the batch are flattened into K.
class CpuInnerProductLayerAcc : public CpuLayerAcc {
public:
    ~CpuInnerProductLayerAcc() override;

    // Works on a float copy of half-stored weights; outside constant folding
    // an int8 output gets its requantisation scales once. 0x1000 "Error:
    // param is nil" without the records or the weight scales.
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;
    // Weights of O x K (int8 for int8 outputs, float otherwise), a bias of O
    // when used and an output of N x O elements, else 0x1000 "Error:
    // InnerProductLayerResource does not fit the layer".
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // 0x4000 "Error: InnerProductLayerParam is nil", "Error:
    // InnerProductLayerResource is nil", and "blob type is unsupported" for
    // other types (input and output must agree).
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

private:
    Status ForwardInt8(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);

    // Weight scale / output scale per output channel.
    RawBuffer scale_buffer_;
    std::shared_ptr<LayerResource> float_resource_;
};

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_INNER_PRODUCT_LAYER_ACC_H_
