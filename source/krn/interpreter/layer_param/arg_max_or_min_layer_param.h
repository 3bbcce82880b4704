#ifndef KRN_INTERPRETER_LAYER_PARAM_ARG_MAX_OR_MIN_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_ARG_MAX_OR_MIN_LAYER_PARAM_H_

#include <memory>

#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

// The int32 index of the extreme value along `axis`; on equal values the
// first index wins.
struct ArgMaxOrMinLayerParam : public LayerParam {
    // 0 the minimum, any other value the maximum.
    int mode = 0;
    // Negative counts from the end; the layer normalises it in the acc's copy
    // of the record at every shape step.
    int axis = 0;
    // Non-zero keeps the axis with extent 1, 0 removes it.
    int keep_dims = 1;
    // Kept for the model only: ties always keep the first index.
    int select_last_index = 0;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "ArgMaxOrMinLayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_ARG_MAX_OR_MIN_LAYER_PARAM_H_
