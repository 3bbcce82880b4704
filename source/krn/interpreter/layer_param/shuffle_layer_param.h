#ifndef KRN_INTERPRETER_LAYER_PARAM_SHUFFLE_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_SHUFFLE_LAYER_PARAM_H_

#include <memory>

#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

struct ShuffleLayerParam : public LayerParam {
    // Number of channel groups; the channel count must be a multiple of it.
    int group = 0;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "ShuffleLayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_SHUFFLE_LAYER_PARAM_H_
