#ifndef KRN_LAYER_INVERSE_LAYER_H_
#define KRN_LAYER_INVERSE_LAYER_H_

#include "krn/layer/base_layer.h"

namespace krni {

// Inverts the matrices of input 0; output 0 takes its dims and data type.
class InverseLayer : public BaseLayer {
public:
    InverseLayer();
    ~InverseLayer() override;

    // 0x1000 "InverseLayer <name>: an input of dims ... is not supported:
    // ..." unless input 0's last two dims are 2 x 2, the matrices every
    // device inverts.
    Status InferOutputShape(bool ignore_error = false) override;
};

}  // namespace krni

#endif  // KRN_LAYER_INVERSE_LAYER_H_
