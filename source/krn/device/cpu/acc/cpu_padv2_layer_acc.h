#ifndef KRN_DEVICE_CPU_ACC_CPU_PADV2_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_PADV2_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

struct PadLayerParam;

// Pads the leading m = pads / 2 axes of a tensor of any rank (begin pads,
// then end pads, outermost first; the other axes are copied), moving 32-bit
// words of float, int32 or type-6 data: pad_type 0 constant (negative pads
// crop), 1 mirror. InferRuntimeOutputShape takes the pads from an int32 or
// int64 (saturated) input 1. 0x1000 "Error: layer param is nil"; 0x4000 for
// other data types; 0x1000 "Error: CpuPadV2LayerAcc layer param is not
// supported" for another mode; 0x1000 "PadV2Layer has invalid pads" for more
// pads than axes, output dims other than the padded input's, or mirror pads
// outside 0 .. extent - 1 — all before anything is written.
DECLARE_CPU_RUNTIME_SHAPE_ACC(CpuPadV2LayerAcc);

// Walk every output position and copy the input word it maps to (constant
// mode writes the bits of `value` outside the input). The param's pads must
// already be checked against the dims.
void ConstPadV2(float* input, float* output, DimsVector input_dims, DimsVector output_dims, PadLayerParam* param);
void ReflectPadV2(float* input, float* output, DimsVector input_dims, DimsVector output_dims, PadLayerParam* param);

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_PADV2_LAYER_ACC_H_
