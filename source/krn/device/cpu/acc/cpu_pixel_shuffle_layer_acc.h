#ifndef KRN_DEVICE_CPU_ACC_CPU_PIXEL_SHUFFLE_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_PIXEL_SHUFFLE_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

// Depth to space by r = `upscale_factor` on float NCHW data:
// out[n][c][h r + i][w r + j] = in[n][c r r + i r + j][h][w]. 0x1000 "Error:
// param is nil"; 0x4000 "Error: CpuPixelShuffleLayerAcc layer acc dont support
// datatype"; 0x1000 when r is below 1, does not divide the channels, or the
// output dims are not (N, C / r², H r, W r).
DECLARE_CPU_TENSOR_ACC_COMPUTING(CpuPixelShuffleLayerAcc, data_type == DATA_TYPE_FLOAT);

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_PIXEL_SHUFFLE_LAYER_ACC_H_
