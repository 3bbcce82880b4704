#ifndef KRN_LAYER_INSTANCE_NORM_LAYER_H_
#define KRN_LAYER_INSTANCE_NORM_LAYER_H_

#include "krn/layer/elementwise_layer.h"

namespace krni {

// Instance normalisation: the output keeps the input's dims; the resource
// holds one scale and one bias per channel.
class InstanceNormLayer : public ElementwiseLayer {
public:
    InstanceNormLayer();
    ~InstanceNormLayer() override;

    // The element-wise shape; then, with an InstanceNormLayerResource, an
    // input of at least two dims and exactly one scale per channel (dims[1])
    // and no bias or one per channel, else 0x1000 "InstanceNormLayer <name>:
    // <the counts>". Every device thus refuses one value spread over the
    // channels at instance creation or reshape.
    Status InferOutputShape(bool ignore_error = false) override;
};

}  // namespace krni

#endif  // KRN_LAYER_INSTANCE_NORM_LAYER_H_
