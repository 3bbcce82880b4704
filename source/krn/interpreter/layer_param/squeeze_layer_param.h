/*
 * Lists the dims a squeeze layer removes; the unsqueeze record derives from it and reads the same
 * list as positions to insert.
 */
#ifndef KRN_INTERPRETER_LAYER_PARAM_SQUEEZE_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_SQUEEZE_LAYER_PARAM_H_

#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

struct SqueezeLayerParam : public LayerParam {
    // The dims to remove.
    std::vector<int> axes;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "SqueezeLayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_SQUEEZE_LAYER_PARAM_H_
