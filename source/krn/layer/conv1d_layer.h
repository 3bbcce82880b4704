#ifndef KRN_LAYER_CONV1D_LAYER_H_
#define KRN_LAYER_CONV1D_LAYER_H_

#include "krn/layer/base_layer.h"

namespace krni {

// 1-D convolution over (N, C, L): the 2-D rule on one axis, pads [begin, end].
class Conv1DLayer : public BaseLayer {
public:
    Conv1DLayer();
    ~Conv1DLayer() override;

    // Output 0 gets (N, output_channel, L_out); the failures of ConvLayer.
    Status InferOutputShape(bool ignore_error = false) override;
};

}  // namespace krni

#endif  // KRN_LAYER_CONV1D_LAYER_H_
