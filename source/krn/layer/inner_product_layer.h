#ifndef KRN_LAYER_INNER_PRODUCT_LAYER_H_
#define KRN_LAYER_INNER_PRODUCT_LAYER_H_

#include "krn/layer/base_layer.h"

namespace krni {

// Fully connected layer: keeps the input dims before `axis`, replaces the
// rest by `num_output`.
class InnerProductLayer : public BaseLayer {
public:
    InnerProductLayer();
    ~InnerProductLayer() override;

    // Output 0 gets input dims [0, axis) then num_output ([num_output] for an
    // axis of 0 or less). 0x1000 "Error: param is nil" without an
    // InnerProductLayerParam or for an axis above the input rank. The
    // weights fit one input length: when the resource holds weights, exactly
    // num_output x K of them (K the product of the input dims after the
    // first, what every device reads per item) and, with has_bias and a bias
    // given, num_output bias values; else 0x1000 "InnerProductLayer <name>:
    // <the counts>". So a reshape that changes K is refused here.
    Status InferOutputShape(bool ignore_error = false) override;
};

}  // namespace krni

#endif  // KRN_LAYER_INNER_PRODUCT_LAYER_H_
