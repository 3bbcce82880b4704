#ifndef KRN_DEVICE_CPU_ACC_CPU_RESHAPE_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_RESHAPE_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

// Reshape: reshape_type 0 copies the elements in order (nothing when the
// output shares the input's memory); 1 reads the input in NHWC order and
// writes the output's NHWC order, for outputs of at most 4 dims. Input and
// output must hold the same count (0x1000).
//
// InferRuntimeOutputShape takes the dims from an int32 shape input when there
// is one, then generalises the stored shape (kept input dims become 0, a lone
// remaining entry -1) so that the record keeps fitting when input sizes change.
DECLARE_CPU_RUNTIME_SHAPE_ACC(CpuReshapeLayerAcc);

// NCHW to NHWC (direction 1) or back (0) of any element width, through a
// buffer of its own so that src and dst may be one memory. False for a width
// other than 1, 2, 4 or 8.
bool ConvertNCHWAndNHWC(const void* src, void* dst, int element_bytes, const DimsVector& dims, int direction);

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_RESHAPE_LAYER_ACC_H_
