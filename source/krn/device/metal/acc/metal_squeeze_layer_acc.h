#ifndef KRN_DEVICE_METAL_ACC_METAL_SQUEEZE_LAYER_ACC_H_
#define KRN_DEVICE_METAL_ACC_METAL_SQUEEZE_LAYER_ACC_H_

#include <string>
#include <vector>

#include "krn/device/metal/metal_layer_acc.h"

namespace krni {

// Squeeze (118) and unsqueeze (164). When the batch or channel dim moves (an
// axis of the SqueezeLayerParam below 2 once a negative one has the output's
// rank added, or input and output differing in dim 0 or 1) the elements keep
// their NCHW order through "squeeze_common" on MetalSqueezeParams and the grid
// (size, slices, batch); otherwise every position's four lanes are copied by
// "permute_copy" on MetalSqueezeCopyParams and the grid (width, height,
// slices * batch). A Metal blob holds int32 values in four bytes, moved by
// the "_int4" kernels, and every other type in halves (a network input
// declared float too). The mode is chosen again at every reshape.
class MetalSqueezeLayerAcc : public MetalLayerAcc {
public:
    ~MetalSqueezeLayerAcc() override;
    // Moves int32 values as well, four bytes at a time.
    bool ComputesDataType(DataType data_type) override;

protected:
    // 0x1000 "Error: layer param is nil" without a SqueezeLayerParam.
    Status AllocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    std::string KernelName(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    Status ComputeThreadSize(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                             MTLSize& size) override;
    // Output 0 is int32 after an int32 input, else half.
    Status UpdateBlobDataType(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

private:
    bool batch_or_channel_axis_ = false;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_ACC_METAL_SQUEEZE_LAYER_ACC_H_
