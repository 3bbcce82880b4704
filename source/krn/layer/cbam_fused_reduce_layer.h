#ifndef KRN_LAYER_CBAM_FUSED_REDUCE_LAYER_H_
#define KRN_LAYER_CBAM_FUSED_REDUCE_LAYER_H_

#include "krn/layer/base_layer.h"

namespace krni {

// Channel mean and channel maximum of an (N, C, H, W) input, concatenated:
// every output is (N, 2, H, W).
class CbamFusedReduceLayer : public BaseLayer {
public:
    CbamFusedReduceLayer();
    ~CbamFusedReduceLayer() override;

    // 0x1000 "CbamFusedReduceLayer needs an input of 4 dims" for another rank.
    Status InferOutputShape(bool ignore_error = false) override;
    // The base rule.
    Status InferOutputDataType() override;
};

}  // namespace krni

#endif  // KRN_LAYER_CBAM_FUSED_REDUCE_LAYER_H_
