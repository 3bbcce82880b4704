#ifndef KRN_LAYER_SCATTER_ELEMENTS_LAYER_H_
#define KRN_LAYER_SCATTER_ELEMENTS_LAYER_H_

#include "krn/layer/base_layer.h"

namespace krni {

// Writes updates along one axis into a copy of input 0; output 0 takes its
// dims and is float.
class ScatterElementsLayer : public BaseLayer {
public:
    ScatterElementsLayer();
    ~ScatterElementsLayer() override;

    Status InferOutputShape(bool ignore_error = false) override;
    // Output 0 becomes float, also when the base rule fails; its status is returned.
    Status InferOutputDataType() override;
};

}  // namespace krni

#endif  // KRN_LAYER_SCATTER_ELEMENTS_LAYER_H_
