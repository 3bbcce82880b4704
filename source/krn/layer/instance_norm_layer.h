#ifndef KRN_LAYER_INSTANCE_NORM_LAYER_H_
#define KRN_LAYER_INSTANCE_NORM_LAYER_H_

#include <vector>

#include "krn/layer/channel_weights_layer.h"

namespace krni {

// Instance normalisation: the output keeps the input's dims; the resource
// holds exactly one scale per channel and no bias or one per channel (each
// channel has its own statistics: one value is not spread over them).
class InstanceNormLayer : public ChannelWeightsLayer {
public:
    InstanceNormLayer();
    ~InstanceNormLayer() override;

protected:
    bool WeightLists(int channels, std::vector<ChannelWeightList>* lists) const override;
};

}  // namespace krni

#endif  // KRN_LAYER_INSTANCE_NORM_LAYER_H_
