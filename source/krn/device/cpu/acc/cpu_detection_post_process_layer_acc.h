#ifndef KRN_DEVICE_CPU_ACC_CPU_DETECTION_POST_PROCESS_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_DETECTION_POST_PROCESS_LAYER_ACC_H_

#include <vector>

#include "krn/device/cpu/acc/cpu_tensor_utils.h"

namespace krni {

// Anchor-based post-processing: box encodings (input 0) and class scores
// (input 1), float NCHW with H the anchors, are taken to NHWC, the boxes
// decoded against the resource's anchors and suppressed over all classes;
// outputs 0-3 get boxes, classes, scores and the detection count. 0x4000
// "Error: DetectionPostProcess param or resource is nil"; 0x2001 "Error:
// regular nms is not supported" with the outputs untouched; 0x1000 "Error:
// DetectionPostProcess inputs do not match the anchors" for inputs under four
// dims, an anchor count other than num_anchors, fewer than four box values,
// anchors_coord_num other than 4, fewer than A x 4 anchor floats, or outputs
// too small for max_detections x max_classes_per_detection.
DECLARE_CPU_TENSOR_ACC_COMPUTING(CpuDetectionPostProcessLayerAcc, data_type == DATA_TYPE_FLOAT);

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_DETECTION_POST_PROCESS_LAYER_ACC_H_
