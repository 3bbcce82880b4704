#ifndef KRN_LAYER_CONV_LAYER_H_
#define KRN_LAYER_CONV_LAYER_H_

#include <string>

#include "krn/layer/base_layer.h"

namespace krni {

struct ConvLayerParam;

// 2-D convolution over (N, C, H, W). For the same and valid pad types it
// writes the effective pads into its own copy of the ConvLayerParam; the
// accelerations read them as given and never derive padding themselves.
class ConvLayer : public BaseLayer {
public:
    ConvLayer();
    ~ConvLayer() override;

    // Output 0 gets (N, output_channel, H_out, W_out). 0x1000 "Error: param is
    // nil" without a ConvLayerParam or for a record or input it cannot read;
    // then, in this order, 0x1000 "Error: ConvLayer dont support pad type",
    // 0x1005 "ConvLayer Error: invalid group param" (pads already written) and
    // 0x1000 "invalid conv param, height_out or width_out is less than zero",
    // then the weight counts of CheckConvWeightCounts.
    Status InferOutputShape(bool ignore_error = false) override;
};

// The extents rule 2-D and 1-D convolution share, on `axes` axes (index 0 the
// innermost) of the extents `in`: pad type -1 reads the explicit pads, 0
// (same) and 1 (valid) compute the extents and write the pads, begin = along /
// 2 (may be negative) and end = max(along - begin, 0). Fails on an unknown pad
// type and on a group of 0, in that order. Expects a record CheckConvInput
// accepted for `axes`; an extent or pad beyond the int range is refused with
// 0x1000 "Error: param is nil".
Status InferConvExtents(ConvLayerParam& param, const int* in, int axes, int* out, const std::string& layer_name,
                        bool quiet);

}  // namespace krni

#endif  // KRN_LAYER_CONV_LAYER_H_
