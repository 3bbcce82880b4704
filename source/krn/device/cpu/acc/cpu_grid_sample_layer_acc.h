#ifndef KRN_DEVICE_CPU_ACC_CPU_GRID_SAMPLE_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_GRID_SAMPLE_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/cpu_layer_acc.h"

namespace krni {

// Samples a float NCHW image (input 0) at the normalised (x, y) points of a
// grid (input 1, (N, Ho, Wo, 2)) bilinearly, corners outside the image
// counting as 0; output (N, C, Ho, Wo). Only mode 2, pad type 0 and unaligned
// corners are computed.
class CpuGridSampleLayerAcc : public CpuLayerAcc {
public:
    // Float, which Forward computes: the layer refuses others (quantised
    // int8) when the instance is made.
    bool ComputesDataType(DataType data_type) override { return data_type == DATA_TYPE_FLOAT; }
    // 0x1000 "Error: param is nil" without a GridSampleLayerParam and two
    // inputs; 0x1000 "CPU GridSample: <reason>" for what GridSampleRefusal
    // refuses (the layer's shape step refuses it first).
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // 0x1000 "CpuGridSampleLayerAcc only support 4D sampler" for an output
    // other than 4-D; 0x1000 "CpuGridSampleLayerAcc now only
    // support float data" for an image or grid other than float; 0x1000
    // "Error: grid sample inputs do not fit the output" when N, C or the grid
    // extents disagree with the output.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_GRID_SAMPLE_LAYER_ACC_H_
