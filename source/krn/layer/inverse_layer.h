#ifndef KRN_LAYER_INVERSE_LAYER_H_
#define KRN_LAYER_INVERSE_LAYER_H_

#include "krn/layer/base_layer.h"

namespace krni {

// Inverts the matrices of input 0; output 0 takes its dims and data type.
class InverseLayer : public BaseLayer {
public:
    InverseLayer();
    ~InverseLayer() override;

    Status InferOutputShape(bool ignore_error = false) override;
};

}  // namespace krni

#endif  // KRN_LAYER_INVERSE_LAYER_H_
