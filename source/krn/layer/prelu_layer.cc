/*
 * Tells the channel-weights base which slope weights a PReLU layer holds and how many it needs;
 * the shape step itself is not here.
 */
#include <algorithm>

#include "krn/interpreter/layer_param/prelu_layer_param.h"
#include "krn/layer/channel_weights_layer.h"
#include "krn/layer/layer_creator.h"

namespace krni {

PReluLayer::PReluLayer() : ChannelWeightsLayer(LAYER_PRELU, "PReluLayer") {}

PReluLayer::~PReluLayer() = default;

bool PReluLayer::WeightLists(int channels, std::vector<ChannelWeightList>* lists) const {
    const auto* param = dynamic_cast<const PReluLayerParam*>(param_);
    const auto* weights = dynamic_cast<const PReluLayerResource*>(resource_);
    if (!param || !weights) {
        return false;
    }
    // A shared slope list is measured against its own length, but at least 1, so an empty one
    // still counts as short; otherwise one slope per channel is needed.
    const int slopes = weights->slope_handle.GetDataCount();
    *lists = {{"slope", slopes, param->SharesOneSlope(slopes) ? std::max(slopes, 1) : channels,
               weights->slope_handle.GetDataType()}};
    return true;
}

REGISTER_LAYER(PReluLayer, LAYER_PRELU);

}  // namespace krni
