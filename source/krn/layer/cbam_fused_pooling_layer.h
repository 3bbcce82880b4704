#ifndef KRN_LAYER_CBAM_FUSED_POOLING_LAYER_H_
#define KRN_LAYER_CBAM_FUSED_POOLING_LAYER_H_

#include "krn/layer/base_layer.h"

namespace krni {

// Global average and global maximum pooling of one (N, C, H, W) input:
// every output is (N, C, 1, 1).
class CbamFusedPoolingLayer : public BaseLayer {
public:
    CbamFusedPoolingLayer();
    ~CbamFusedPoolingLayer() override;

    // 0x1000 "CbamFusedPoolingLayer needs an input of 4 dims" for another rank.
    Status InferOutputShape(bool ignore_error = false) override;
    // The base rule.
    Status InferOutputDataType() override;
};

}  // namespace krni

#endif  // KRN_LAYER_CBAM_FUSED_POOLING_LAYER_H_
