#ifndef KRN_INTERPRETER_LAYER_PARAM_HDR_GUIDE_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_HDR_GUIDE_LAYER_PARAM_H_

#include "krn/interpreter/layer_param/layer_resource.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

// Weights of the HDR guide layer, which maps each pixel of a three-channel
// input to one guide value. Float values, in stream order.
struct HdrGuideLayerResource : public LayerResource {
    // 3 x 3 colour-correction matrix and its 3 offsets.
    RawBuffer ccm_weight;
    RawBuffer ccm_bias;
    // Knot positions and slopes of one four-segment curve per channel (3 x 4).
    RawBuffer shifts;
    RawBuffer slopes;
    // 3 weights and 1 offset of the projection to one value.
    RawBuffer projection_weight;
    RawBuffer projection_bias;
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_HDR_GUIDE_LAYER_PARAM_H_
