/*
 * Pairs the element counts of the stored scale and bias with the counts they go with for a given
 * number of channels, and hands both lists to the code of the ChannelWeightsLayer base.
 */
#include "krn/interpreter/layer_param/batch_norm_layer_param.h"
#include "krn/layer/channel_weights_layer.h"
#include "krn/layer/layer_creator.h"

namespace krni {

BatchNormLayer::BatchNormLayer() : BatchNormLayer(LAYER_BATCH_NORM, "BatchNormLayer") {}

BatchNormLayer::BatchNormLayer(LayerType type, const char* layer_class) : ChannelWeightsLayer(type, layer_class) {}

BatchNormLayer::~BatchNormLayer() = default;

bool BatchNormLayer::WeightLists(int channels, std::vector<ChannelWeightList>* lists) const {
    const auto* weights = dynamic_cast<const BatchNormLayerResource*>(resource_);
    if (!weights) {
        return false;
    }
    const int scales = weights->scale_handle.GetDataCount();
    const int biases = weights->bias_handle.GetDataCount();
    // One scale value serves all channels, and the bias follows that choice: with 8 channels, 8
    // scales pair both lists with 8, one scale pairs both with 1. An empty bias is paired with 0.
    const int per_scale = scales == 1 ? 1 : channels;
    *lists = {{"scale", scales, per_scale, weights->scale_handle.GetDataType()},
              {"bias", biases, biases == 0 ? 0 : per_scale, weights->bias_handle.GetDataType()}};
    return true;
}

// Both types build the same class, which reports LAYER_BATCH_NORM, so the
// extended kind runs the batch norm acceleration.
REGISTER_LAYER(BatchNormLayer, LAYER_BATCH_NORM);
REGISTER_LAYER(BatchNormLayer, LAYER_BATCH_NORM_EX);

}  // namespace krni
