/*
 * Lists the stored bias as the layer's one per-channel weight, with the channel count beside its
 * element count, for the ChannelWeightsLayer base.
 */
#include "krn/interpreter/layer_param/bias_add_layer_param.h"
#include "krn/layer/channel_weights_layer.h"
#include "krn/layer/layer_creator.h"

namespace krni {

BiasAddLayer::BiasAddLayer() : ChannelWeightsLayer(LAYER_BIAS_ADD, "BiasAddLayer") {}

BiasAddLayer::~BiasAddLayer() = default;

bool BiasAddLayer::WeightLists(int channels, std::vector<ChannelWeightList>* lists) const {
    const auto* weights = dynamic_cast<const BiasAddLayerResource*>(resource_);
    // Reached for a null resource as well as one of another type; `lists` is then left untouched.
    if (!weights) {
        return false;
    }
    *lists = {{"bias", weights->bias_handle.GetDataCount(), channels, weights->bias_handle.GetDataType()}};
    return true;
}

REGISTER_LAYER(BiasAddLayer, LAYER_BIAS_ADD);

}  // namespace krni
