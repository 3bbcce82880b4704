#ifndef KRN_INTERPRETER_LAYER_PARAM_SHUFFLE_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_SHUFFLE_LAYER_PARAM_H_

#include <memory>

#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

struct ShuffleLayerParam : public LayerParam {
    // Number of channel groups; the channel count must be a multiple of it.
    int group = 0;
    // Non-zero for a reverse shuffle (ncnn's): the group count of the forward
    // shuffle it undoes. Its inverse is the forward shuffle with channels /
    // reverse_group groups, which the shape step writes into `group`.
    int reverse_group = 0;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "ShuffleLayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_SHUFFLE_LAYER_PARAM_H_
