#ifndef KRN_INTERPRETER_LAYER_PARAM_REORG_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_REORG_LAYER_PARAM_H_

#include <memory>

#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

// Exchange between channels and space in blocks of stride x stride.
struct ReorgLayerParam : public LayerParam {
    int stride = 0;
    // true: channels move into space (channels / stride^2, height and width
    // times stride); false: space moves into channels.
    bool forward = false;
    // Element order of the exchange as the kernels interpret it.
    int mode = 0;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "ReorgLayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_REORG_LAYER_PARAM_H_
