#ifndef KRN_LAYER_SCATTER_LAYER_H_
#define KRN_LAYER_SCATTER_LAYER_H_

#include "krn/layer/base_layer.h"

namespace krni {

// Writes updates into a copy of input 0; output 0 takes its dims and data
// type.
class ScatterLayer : public BaseLayer {
public:
    ScatterLayer();
    ~ScatterLayer() override;

    // No indices and updates leave input 0's values in place.
    bool AcceptsEmptyInput(size_t index) const override { return index >= 1; }

    Status InferOutputShape(bool ignore_error = false) override;
};

}  // namespace krni

#endif  // KRN_LAYER_SCATTER_LAYER_H_
