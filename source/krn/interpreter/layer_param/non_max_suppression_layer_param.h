#ifndef KRN_INTERPRETER_LAYER_PARAM_NON_MAX_SUPPRESSION_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_NON_MAX_SUPPRESSION_LAYER_PARAM_H_

#include <cstdint>
#include <memory>

#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

// ONNX-style non-maximum suppression.
struct NonMaxSuppressionLayerParam : public LayerParam {
    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "NonMaxSuppressionLayerParam"); }

    // 0: boxes as two corners (y1, x1, y2, x2); otherwise centre and size.
    int center_point_box = 0;
    int64_t max_output_boxes_per_class = 0;
    float iou_threshold = 0.0f;
    float score_threshold = 0.0f;
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_NON_MAX_SUPPRESSION_LAYER_PARAM_H_
