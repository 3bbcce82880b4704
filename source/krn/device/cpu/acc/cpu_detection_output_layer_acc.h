#ifndef KRN_DEVICE_CPU_ACC_CPU_DETECTION_OUTPUT_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_DETECTION_OUTPUT_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

// SSD detection output: decodes locations (input 0) against priors (input 2),
// suppresses per class on the confidences (input 1) and writes rows of seven
// floats (image, label, score, xmin, ymin, xmax, ymax) into output 0, whose
// dims[2] becomes the row count; one placeholder row per image when nothing
// is kept. The kernel writes at most the rows the layer planned for these
// input dims. 0x1000 "Error: param is nil"; the capacity function's status
// for inputs it cannot read.
DECLARE_CPU_TENSOR_ACC_COMPUTING(CpuDetectionOuputLayerAcc, data_type == DATA_TYPE_FLOAT);

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_DETECTION_OUTPUT_LAYER_ACC_H_
