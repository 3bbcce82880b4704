#ifndef KRN_DEVICE_CPU_ACC_CPU_HDRGUIDE_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_HDRGUIDE_LAYER_ACC_H_

#include <memory>
#include <vector>

#include "krn/device/cpu/cpu_layer_acc.h"

namespace krni {

// One guide value per pixel of a float (N, 3, H, W) input: colour matrix and
// bias, a four-knot piecewise-linear curve per channel, a projection to one
// value, clamped to 0 .. 1 (NaN passes), into (N, 1, H, W).
class CpuHdrGuideLayerAcc : public CpuLayerAcc {
public:
    // Float, which Forward computes: the layer refuses others (quantised
    // int8) when the instance is made.
    bool ComputesDataType(DataType data_type) override { return data_type == DATA_TYPE_FLOAT; }
    // Works on a float copy of the resource (half-stored models converted).
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override { return Status(); }
    // 0x4000 "Error: HdrGuideLayerResource is empty"; 0x4000 for non-float
    // data; 0x1000 when a buffer holds fewer than 9, 3, 12, 12, 3, 1 floats or
    // the dims are not (N, 3+, H, W) to (N, 1, H, W).
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

private:
    std::shared_ptr<LayerResource> float_resource_;
};

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_HDRGUIDE_LAYER_ACC_H_
