/*
 * Lists the weight arrays of an instance normalisation, with the count held and the count wanted
 * of each, for the channel-weights base class. Without a resource of the right class, WeightLists
 * returns false and leaves the list alone.
 */
#include "krn/layer/instance_norm_layer.h"

#include "krn/interpreter/layer_param/instance_norm_layer_param.h"
#include "krn/layer/layer_creator.h"

namespace krni {

InstanceNormLayer::InstanceNormLayer() : ChannelWeightsLayer(LAYER_INST_BATCH_NORM, "InstanceNormLayer") {}

InstanceNormLayer::~InstanceNormLayer() = default;

bool InstanceNormLayer::WeightLists(int channels, std::vector<ChannelWeightList>* lists) const {
    const auto* weights = dynamic_cast<const InstanceNormLayerResource*>(resource_);
    if (!weights) {
        return false;
    }
    // An absent bias is listed as 0 held and 0 wanted, so it agrees; with 8 channels, a single
    // value is listed as 1 against 8.
    const int biases = weights->bias_handle.GetDataCount();
    *lists = {{"scale", weights->scale_handle.GetDataCount(), channels, weights->scale_handle.GetDataType()},
              {"bias", biases, biases == 0 ? 0 : channels, weights->bias_handle.GetDataType()}};
    return true;
}

REGISTER_LAYER(InstanceNormLayer, LAYER_INST_BATCH_NORM);

}  // namespace krni
