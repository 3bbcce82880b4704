#ifndef KRN_LAYER_POOLING_3D_LAYER_H_
#define KRN_LAYER_POOLING_3D_LAYER_H_

#include "krn/layer/base_layer.h"

namespace krni {

// 3-D pooling over (N, C, D, H, W). Writes the effective kernels and the pads
// into its own copy of the PoolingLayerParam; the accelerations read them as
// given.
class Pooling3DLayer : public BaseLayer {
public:
    Pooling3DLayer();
    ~Pooling3DLayer() override;

    // Every output gets (N, C, D_out, H_out, W_out). 0x1000 "Error: param is
    // nil" without a PoolingLayerParam or for a record or input it cannot
    // read; 0x1000 "Error: Pooling3DLayer, maybe it is the case for global
    // pooling" for an unknown pad type or explicit pads that cannot be
    // completed (the kernels stay written).
    Status InferOutputShape(bool ignore_error = false) override;
};

}  // namespace krni

#endif  // KRN_LAYER_POOLING_3D_LAYER_H_
