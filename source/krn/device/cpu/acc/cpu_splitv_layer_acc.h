#ifndef KRN_DEVICE_CPU_ACC_CPU_SPLITV_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_SPLITV_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

// Cuts input 0 along `axis` into the outputs, in order, each taking its own
// extent along the axis (whole elements of float, int32, type-6 or int64
// data; an output of no element takes no copy).
class CpuSplitVLayerAcc : public CpuLayerAcc {
public:
    // Float, int32, type 6 and int64: the layer refuses others when the
    // instance is made, and Forward asks the same.
    bool ComputesDataType(DataType data_type) override;
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override {
        return Status();
    }
    // 0x1000 "CpuSplitVLayerAcc has invalid param, slices size != output
    // blobs size" for a record that does not list one slice per output;
    // 0x1000 for an axis outside the rank or outputs that do not fit the
    // input; 0x4000 for other data types.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_SPLITV_LAYER_ACC_H_
