#ifndef KRN_DEVICE_METAL_ACC_METAL_PRIOR_BOX_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_METAL_PRIOR_BOX_LAYER_ACC_H_

#include <memory>
#include <string>
#include <vector>

#include "krn/device/metal/metal_layer_acc.h"

namespace krni {

// Prior box (33): the priors depend only on the shapes and the
// PriorBoxLayerParam, so they are generated on the host (GeneratePriorBox)
// once per set of input and output shapes and kept as one packed NC4HW4 half
// item;
// "copy_buffer_2_buffer" (priors at 0, output 0 at 1, the default record at
// 2, on the base grid) copies them into every output item on each run.
class MetalPriorBoxLayerAcc : public MetalLayerAcc {
public:
    ~MetalPriorBoxLayerAcc() override;

    // 0x4000 "Error: layer param is nil" without a PriorBoxLayerParam;
    // regenerates and uploads the priors when the dims of an input or the
    // output differ from those they were made for (the packer's failure is
    // returned); then the default record.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

protected:
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    Status SetKernelEncoderParam(const std::shared_ptr<MTLComputeCommandEncoder>& encoder,
                                 const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

private:
    std::shared_ptr<MTLBuffer> buffer_priorbox_;
    // The dims of every input, then the output's, the priors were made for.
    std::vector<DimsVector> priorbox_shapes_;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_METAL_PRIOR_BOX_LAYER_ACC_H_
