#ifndef KRN_LAYER_DECONV_LAYER_H_
#define KRN_LAYER_DECONV_LAYER_H_

#include "krn/layer/base_layer.h"

namespace krni {

// 2-D transposed convolution over (N, C, H, W). For the computed pad types
// 0 to 3 it writes the effective pads into its own copy of the record, which
// the acceleration reads; explicit pads are a begin and an end pad per axis,
// and a negative end pad adds output rows or columns that only the bias
// reaches (an output padding).
class DeconvLayer : public BaseLayer {
public:
    DeconvLayer();
    ~DeconvLayer() override;

    // Output 0 gets (N, output_channel, H_out, W_out). 0x1000 "Error: param is
    // nil" without a ConvLayerParam or for a record or input it cannot read;
    // then, in this order, 0x1000 "Error: DeconvLayer dont support pad type"
    // (pad types outside -1 .. 3), 0x1005 "Error: invalid group param" and
    // 0x1000 "Error: invalid deconv param, height_out or width_out is less
    // than zero" (pads already written for both), then the weight counts of
    // CheckConvWeightCounts (transposed).
    Status InferOutputShape(bool ignore_error = false) override;
};

}  // namespace krni

#endif  // KRN_LAYER_DECONV_LAYER_H_
