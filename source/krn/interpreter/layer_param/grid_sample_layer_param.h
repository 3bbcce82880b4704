#ifndef KRN_INTERPRETER_LAYER_PARAM_GRID_SAMPLE_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_GRID_SAMPLE_LAYER_PARAM_H_

#include <memory>

#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

// Values are stored as read; the accelerations refuse the ones they lack
// (the portable device knows only mode 2, pad type 0, align_corners 0).
struct GridSampleLayerParam : public LayerParam {
    // Sampling mode.
    int mode = 2;
    // Handling of sample points outside the input.
    int pad_type = 0;
    int align_corners = 0;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "GridSampleLayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_GRID_SAMPLE_LAYER_PARAM_H_
