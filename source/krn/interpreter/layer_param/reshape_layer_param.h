#ifndef KRN_INTERPRETER_LAYER_PARAM_RESHAPE_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_RESHAPE_LAYER_PARAM_H_

#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

// Target dims of a reshape from `axis` on.
struct ReshapeLayerParam : public LayerParam {
    // 0: elements keep their NCHW order; 1: taken in NHWC order.
    int reshape_type = 0;
    // First input axis the shape list replaces; the dims before it stay.
    int axis = 0;
    // Entries of `shape` that apply; -1 means all (the layer writes the length back).
    int num_axes = 0;
    // 0 copies the input dim at that position; one -1 is inferred from the element count.
    std::vector<int> shape;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "ReshapeLayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_RESHAPE_LAYER_PARAM_H_
