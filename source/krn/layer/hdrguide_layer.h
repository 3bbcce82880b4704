#ifndef KRN_LAYER_HDRGUIDE_LAYER_H_
#define KRN_LAYER_HDRGUIDE_LAYER_H_

#include "krn/layer/base_layer.h"

namespace krni {

// Maps each pixel of a three-channel (N, 3, H, W) input to one guide value.
class HdrGuideLayer : public BaseLayer {
public:
    HdrGuideLayer();
    ~HdrGuideLayer() override;

    // Output 0 gets (N, 1, H, W). 0x1000 "HdrGuideLayer Error: invalid channel
    // size" unless there are 3 channels, then 0x1000 "invalid height or width,
    // is less than zero" unless H and W are positive; dims the input lacks
    // count as 0. Then 0x1000 "HdrGuideLayer <name>: ..." for an input other
    // than 4-D, no weights, or a weight array of fewer values than every
    // device reads (9, 3, 12, 12, 3 and 1).
    Status InferOutputShape(bool ignore_error = false) override;
};

}  // namespace krni

#endif  // KRN_LAYER_HDRGUIDE_LAYER_H_
