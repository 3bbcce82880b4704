#ifndef KRN_DEVICE_CPU_ACC_CPU_ROIALIGN_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_ROIALIGN_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

// ROI align of float features X (N, C, H, W) over R regions (input 1: rows of
// S >= 4 floats starting x1, y1, x2, y2) of images given by input 2 (int32,
// int64 or float), into (R, C, PH, PW): bilinear samples on a grid per bin,
// averaged (`mode` 1) or maximised. The sample grid is sampling_ratio per side,
// or ceil(bin size) capped at the map's extent. Before anything is written:
// 0x4000 "Error: RoiAlignLayerParam is nil"; 0x3000 "RoiAlign layer's inputs
// size must >= 3"; 0x1000 for dims that do not fit, a non-finite ROI value,
// a batch index outside 0 .. N - 1 or a sample table past 2^24 entries.
DECLARE_CPU_TENSOR_ACC(CpuRoiAlignLayerAcc);

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_ROIALIGN_LAYER_ACC_H_
