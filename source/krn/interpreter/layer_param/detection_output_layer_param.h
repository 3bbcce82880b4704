#ifndef KRN_INTERPRETER_LAYER_PARAM_DETECTION_OUTPUT_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_DETECTION_OUTPUT_LAYER_PARAM_H_

#include <memory>

#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

// Detection output of single-shot multibox detectors.
struct DetectionOutputLayerParam : public LayerParam {
    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "DetectionOutputLayerParam"); }

    // Background included.
    int num_classes = 0;
    // One set of box predictions serves every class.
    bool share_location = false;
    int background_label_id = 0;
    // The box deltas already carry the prior variances.
    bool variance_encoded_in_target = false;
    // 1 corner, 2 centre-size, 3 corner-size.
    int code_type = 0;
    // Detections kept per image after suppression; negative keeps all.
    int keep_top_k = 0;
    float confidence_threshold = 0.0f;
    float nms_threshold = 0.0f;
    // Candidates per class before suppression.
    int top_k = 0;
    // Shrink factor of the suppression threshold.
    float eta = 0.0f;
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_DETECTION_OUTPUT_LAYER_PARAM_H_
