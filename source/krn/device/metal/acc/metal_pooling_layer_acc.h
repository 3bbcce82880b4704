#ifndef KRN_DEVICE_METAL_ACC_METAL_POOLING_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_METAL_POOLING_LAYER_ACC_H_

#include <string>
#include <vector>

#include "krn/device/metal/metal_layer_acc.h"

namespace krni {

// 2-D max (pool type 0) and average (1) pooling (type 4) on MetalPoolParams.
// A window covering the whole unpadded input with a 1 x 1 output is global:
// "pooling_global_max" / "pooling_global_average" in groups of 32 threads,
// one group per (batch item, slice); otherwise "pooling_max" / "pooling_avg"
// with one thread per output position and slice.
class MetalPoolingLayerAcc : public MetalLayerAcc {
public:
    ~MetalPoolingLayerAcc() override;

    // The pool type check, then the base operation. Pool type missing or not
    // 0 or 1: 0x1000 "Error: PoolingLayerParam pool_type unsupported" (logged),
    // nothing rebuilt or encoded.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

protected:
    // is_global_ and the record. 0x1000 "Error: PoolingLayerParam is invalid"
    // for fewer than two kernels or strides, a kernel or stride below 1, or
    // fewer than three pads.
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // Global: (32, 1, 1) threads in (1, 1, batch * slices) groups; otherwise
    // the grid (output dims 3.. multiplied, output dim 2, batch * slices).
    Status ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                             MTLSize& size) override;
    Status ComputeThreadgroupSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                                  MTLSize& size) override;

private:
    bool is_global_ = false;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_METAL_POOLING_LAYER_ACC_H_
