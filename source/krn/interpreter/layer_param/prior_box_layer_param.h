#ifndef KRN_INTERPRETER_LAYER_PARAM_PRIOR_BOX_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_PRIOR_BOX_LAYER_PARAM_H_

#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

// Prior (anchor) boxes of single-shot detectors.
struct PriorBoxLayerParam : public LayerParam {
    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "PriorBoxLayerParam"); }

    // Only their integer parts are used.
    std::vector<float> min_sizes;
    // Empty, or paired with min_sizes: each pair adds a prior of side sqrt(min x max).
    std::vector<float> max_sizes;
    // Clamp the prior corners to [0, 1].
    bool clip = false;
    // Carried and written back; aspect_ratios is used as stored.
    bool flip = true;
    // One value for all four coordinates, or four.
    std::vector<float> variances;
    // Ratios of the extra priors; a value within 1e-6 of 1 adds none.
    std::vector<float> aspect_ratios;
    // 0: both image sizes come from the second input.
    int img_w = 0;
    int img_h = 0;
    // 0: both steps are derived as image extent / feature extent.
    float step_w = 0.0f;
    float step_h = 0.0f;
    // Centre of a prior within its feature cell.
    float offset = 0.5f;
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_PRIOR_BOX_LAYER_PARAM_H_
