#ifndef KRN_LAYER_CONV3D_LAYER_H_
#define KRN_LAYER_CONV3D_LAYER_H_

#include "krn/layer/base_layer.h"

namespace krni {

// 3-D convolution over (N, C, D, H, W). For the same and valid pad types it
// writes the effective pads into its own copy of the ConvLayerParam, which
// the acceleration reads.
class Conv3DLayer : public BaseLayer {
public:
    Conv3DLayer();
    ~Conv3DLayer() override;

    // Output 0 gets (N, output_channel, D_out, H_out, W_out) and data format
    // NCDHW. 0x1000 "Error: param is nil" without a ConvLayerParam or for a
    // record or input it cannot read; then, in this order, 0x1000 "Error:
    // Conv3DLayer dont support pad type", 0x1005 "Error: invalid group param"
    // (pads already written) and 0x1000 "Error: invalid conv param, height_out
    // or width_out is less than zero" (also for the depth), then the weight
    // counts of CheckConvWeightCounts.
    Status InferOutputShape(bool ignore_error = false) override;
};

}  // namespace krni

#endif  // KRN_LAYER_CONV3D_LAYER_H_
