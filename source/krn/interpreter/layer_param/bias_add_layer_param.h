#ifndef KRN_INTERPRETER_LAYER_PARAM_BIAS_ADD_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_BIAS_ADD_LAYER_PARAM_H_

#include "krn/interpreter/layer_param/layer_resource.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

// BiasAdd has no parameter record of its own: its layers carry a plain
// LayerParam.
struct BiasAddLayerResource : public LayerResource {
    // Added along the channel axis.
    RawBuffer bias_handle;
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_BIAS_ADD_LAYER_PARAM_H_
