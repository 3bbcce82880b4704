#ifndef KRN_DEVICE_METAL_ACC_METAL_GRID_SAMPLE_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_METAL_GRID_SAMPLE_LAYER_ACC_H_

#include <memory>
#include <string>
#include <vector>

#include "krn/device/metal/metal_layer_acc.h"

namespace krni {

// Grid sample (323) on NC4HW4 halves: "grid_sample" with input 0 at 0, the
// sampling grid (input 1, dims [N, Ho, Wo, 2]) at 1, output 0 at 2 and the
// default record of input 0 and output 0 at 3, on the base grid. Bilinear
// with zero padding, corners not aligned, as the CPU device. A constant grid
// is uploaded like any other constant input.
class MetalGridSampleLayerAcc : public MetalLayerAcc {
public:
    ~MetalGridSampleLayerAcc() override;

protected:
    // 0x3000 "GridSample has invalid inputs" without the grid input; 0x1000
    // "MetalGridSampleLayerAcc dont support some mode or pade type or
    // align_corners" for a GridSampleLayerParam asking for another sampling.
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    Status SetKernelEncoderParam(const std::shared_ptr<MTLComputeCommandEncoder>& encoder,
                                 const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_METAL_GRID_SAMPLE_LAYER_ACC_H_
