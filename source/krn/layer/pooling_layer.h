#ifndef KRN_LAYER_POOLING_LAYER_H_
#define KRN_LAYER_POOLING_LAYER_H_

#include "krn/layer/base_layer.h"

namespace krni {

// 2-D pooling over (N, C, H, W). Writes the effective kernels and, for the
// computed pad types and the explicit end pads, the pads into its own copy of
// the PoolingLayerParam, refreshed from the model's at every shape step; the
// accelerations read them as given.
class PoolingLayer : public BaseLayer {
public:
    PoolingLayer();
    ~PoolingLayer() override;

    // Every output gets (N, C, out_h, out_w). 0x1000 "Error: param is nil"
    // without a PoolingLayerParam or for a record or input it cannot read;
    // 0x1000 "Error: PoolingLayer, maybe it is the case for global pooling"
    // for an unknown pad type or explicit pads that cannot be completed.
    Status InferOutputShape(bool ignore_error = false) override;
};

}  // namespace krni

#endif  // KRN_LAYER_POOLING_LAYER_H_
