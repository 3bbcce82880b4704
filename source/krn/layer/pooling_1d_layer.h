#ifndef KRN_LAYER_POOLING_1D_LAYER_H_
#define KRN_LAYER_POOLING_1D_LAYER_H_

#include "krn/layer/base_layer.h"

namespace krni {

// 1-D pooling over (N, C, L). Writes the effective kernel and the pads into
// its own copy of the PoolingLayerParam, which the acceleration reads;
// `is_adaptive` is not read. Same and valid padding put ceil(total / stride)
// of the total padding in front and the rest (either may be negative) after.
class Pooling1DLayer : public BaseLayer {
public:
    Pooling1DLayer();
    ~Pooling1DLayer() override;

    // Every output gets (N, C, out). 0x1000 "Error: param is nil" without a
    // PoolingLayerParam or for a record or input it cannot read; 0x1000
    // "Error: Pooling1DLayer, maybe it is the case for global pooling" for
    // explicit pads that cannot be completed and "Error: Pooling3DLayer, maybe
    // it is the case for global pooling" for an unknown pad type.
    Status InferOutputShape(bool ignore_error = false) override;
};

}  // namespace krni

#endif  // KRN_LAYER_POOLING_1D_LAYER_H_
