#ifndef KRN_LAYER_HISTOGRAM_LAYER_H_
#define KRN_LAYER_HISTOGRAM_LAYER_H_

#include "krn/layer/base_layer.h"

namespace krni {

// Counts the input values per bin: output [bin_count] of int32 whatever the
// input shape.
class HistogramLayer : public BaseLayer {
public:
    HistogramLayer();
    ~HistogramLayer() override;

    // 0x1000 "Error: param is nil" without a HistogramLayerParam.
    Status InferOutputShape(bool ignore_error = false) override;
    // The base rule, then every output int32.
    Status InferOutputDataType() override;
};

}  // namespace krni

#endif  // KRN_LAYER_HISTOGRAM_LAYER_H_
