#include "krn/layer/instance_norm_layer.h"

#include <string>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/instance_norm_layer_param.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/spatial_layer_utils.h"

namespace krni {

InstanceNormLayer::InstanceNormLayer() : ElementwiseLayer(LAYER_INST_BATCH_NORM) {}

InstanceNormLayer::~InstanceNormLayer() = default;

Status InstanceNormLayer::InferOutputShape(bool ignore_error) {
    RETURN_ON_NEQ(ElementwiseLayer::InferOutputShape(ignore_error), KRN_OK);
    const auto* weights = dynamic_cast<const InstanceNormLayerResource*>(resource_);
    if (!weights) {
        return Status();
    }
    RETURN_ON_NEQ(CheckSpatialInput(input_blobs_, output_blobs_, 2, "InstanceNormLayer", layer_name_, ignore_error),
                  KRN_OK);
    const int channels = input_blobs_[0]->GetBlobDesc().dims[1];
    const int scales = weights->scale_handle.GetDataCount();
    const int biases = weights->bias_handle.GetDataCount();
    // Each channel has its own statistics and its own scale: a shorter list
    // is no shared value (the format stores one per channel).
    if (scales != channels || (weights->bias_handle.GetBytesSize() > 0 && biases != channels)) {
        const std::string reason = "the scale holds " + std::to_string(scales) + " and the bias " +
                                   std::to_string(biases) + " values for " + std::to_string(channels) + " channels";
        return RefuseSpatialInput("InstanceNormLayer", layer_name_, reason.c_str(), ignore_error);
    }
    return Status();
}

REGISTER_LAYER(InstanceNormLayer, LAYER_INST_BATCH_NORM);

}  // namespace krni
