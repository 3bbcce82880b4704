#ifndef KRN_INTERPRETER_LAYER_PARAM_DETECTION_POST_PROCESS_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_DETECTION_POST_PROCESS_LAYER_PARAM_H_

#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/layer_param.h"
#include "krn/interpreter/layer_param/layer_resource.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

// Anchor-based box decoding followed by multi-class suppression.
struct DetectionPostProcessLayerParam : public LayerParam {
    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "DetectionPostProcessLayerParam"); }

    // Boxes kept by the suppression.
    int max_detections = 0;
    // Classes reported per kept box.
    int max_classes_per_detection = 0;
    // For the per-class suppression; carried.
    int detections_per_class = 0;
    // Asks for per-class suppression instead of the fast multi-class one.
    bool use_regular_nms = false;
    // A box is a candidate only when its best score is strictly above.
    float nms_score_threshold = 0.0f;
    float nms_iou_threshold = 0.0f;
    // Real classes per box, counted after any leading extra score columns.
    int num_classes = 0;
    // Scales of the centre-size encoding: y, x, height, width.
    std::vector<float> center_size_encoding;
    // Carried.
    bool has_anchors = false;
    // Must equal the box count when boxes are decoded.
    int num_anchors = 0;
    // Values per anchor; decoding needs 4.
    int anchors_coord_num = 0;
};

struct DetectionPostProcessLayerResource : public LayerResource {
    // num_anchors records of four floats: centre y, centre x, height, width.
    RawBuffer anchors_handle;
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_DETECTION_POST_PROCESS_LAYER_PARAM_H_
