#ifndef KRN_DEVICE_METAL_ACC_METAL_INSTANCE_NORM_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_METAL_INSTANCE_NORM_LAYER_ACC_H_

#include <memory>
#include <vector>

#include "krn/device/metal/metal_layer_acc.h"

namespace krni {

// Instance norm (43) on NC4HW4 halves: "instance_norm" with input 0 at 0,
// output 0 at 1, the record at 2 and the per-channel scale and bias (halves,
// uploaded once) at 3 and 4, the InstanceNormLayerParam's epsilon (1e-5
// without one) as an inline float at 5 and the output's channel count at 6,
// in one threadgroup of 32 threads per (batch item, channel quad).
class MetalInstanceNormLayerAcc : public MetalLayerAcc {
public:
    ~MetalInstanceNormLayerAcc() override;

    // 0x5004 "MetalInstanceNormLayerAcc context_impl is nil" without a
    // context object, 0x5004 "instance_norm_var_bias encoder is nil" without
    // an encoder; otherwise the kernel's load status. After the encoder was
    // taken it is ended and a gated commit requested whatever happened.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

protected:
    // The default record with dims 3.. folded into the widths and
    // output_slice = slices(OC) x batch; on first use the scale and bias of
    // the InstanceNormLayerResource as OC values, a bias without data zeros.
    // 0x4000 "Error: layer resource is nil" without the resource; 0x1000
    // "Error: MetalInstanceNormLayerAcc needs a weight per channel" (logged)
    // at every call whose OC differs from the count of a float or half scale
    // or bias with data; the 1-D uploader's refusals (a scale without data, a
    // type other than float or half).
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // "instance_norm".
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

private:
    std::shared_ptr<MTLBuffer> buffer_scale_;
    std::shared_ptr<MTLBuffer> buffer_bias_;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_METAL_INSTANCE_NORM_LAYER_ACC_H_
