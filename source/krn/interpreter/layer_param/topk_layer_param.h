#ifndef KRN_INTERPRETER_LAYER_PARAM_TOPK_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_TOPK_LAYER_PARAM_H_

#include <memory>

#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

// The k largest (or smallest) values along `axis` and their indices, as two
// outputs of equal dims.
struct TopKLayerParam : public LayerParam {
    // Negative counts from the end; the layer normalises it in the acc's copy
    // of the record at every shape step.
    int axis = -1;
    // Non-zero keeps the largest values, 0 the smallest.
    int largest = 1;
    // Non-zero orders the kept values (descending for largest, else ascending).
    int sorted = 1;
    // Values kept; a constant second input replaces it. The own-format coder
    // reads -1 when the token is absent.
    int k = 0;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "TopKLayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_TOPK_LAYER_PARAM_H_
