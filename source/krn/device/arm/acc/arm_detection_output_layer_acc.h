#ifndef KRN_DEVICE_ARM_ACC_ARM_DETECTION_OUTPUT_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_DETECTION_OUTPUT_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_nchw_layer_acc.h"

namespace krni {

// LAYER_DETECTION_OUTPUT through the NCHW bridge: the reference kernel on the
// unpacked inputs, its rows packed into output 0 (dims[2] = rows kept). The
// scratch output holds the rows the layer planned for (N x max(keep_top_k, 1)
// or its bound) and the kernel writes no more. 0x1000 "Error: param is nil",
// 0x3000 "NO IMPLEMENT data type" for a non-float output.
class ArmDetectionOutputLayerAcc : public ArmNchwLayerAcc {
public:
    ~ArmDetectionOutputLayerAcc() override;

protected:
    // The types DoForward computes (float): the layer refuses others, as
    // quantised int8, when the instance is made.
    bool DataTypeSupported(DataType data_type) override;
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // The planned rows x 7; -1 when the inputs cannot be read.
    int64_t NchwOutputCount(const std::vector<Blob*>& inputs, size_t index, Blob* output) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_DETECTION_OUTPUT_LAYER_ACC_H_
