#ifndef KRN_DEVICE_CPU_ACC_CPU_PADV2_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_PADV2_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

struct PadLayerParam;

// Pads the leading m = pads / 2 axes of a tensor of any rank (begin pads,
// then end pads, outermost first; the other axes are copied), moving whole
// elements of float, int32, type-6 or int64 data: pad_type 0 constant
// (negative pads crop), 1 mirror.
class CpuPadV2LayerAcc : public CpuLayerAcc {
public:
    // The types PadMovesDataType names, when made and at Forward alike.
    bool ComputesDataType(DataType data_type) override;
    // Refuses, when the instance is made or reshaped, the edge mode (pad_type
    // 2) that the packed device's kernels pad but these routines do not:
    // 0x1000 "CPU PadV2: layer <name> pads by repeating edges, which the CPU
    // device does not". What no device pads the layer refuses first
    // (PadV2Refusal).
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // 0x1000 "Error: layer param is nil"; 0x4000 for other data types; 0x1000
    // "Error: CpuPadV2LayerAcc layer param is not supported" for another mode;
    // 0x1000 "PadV2Layer has invalid pads" for more pads than axes, output
    // dims other than the padded input's, or a record PadV2Refusal refuses
    // (pads taken from a runtime input are met here first) — all before
    // anything is written.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // Takes the pads from an int32 or int64 (saturated) input 1.
    Status InferRuntimeOutputShape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_PADV2_LAYER_ACC_H_
