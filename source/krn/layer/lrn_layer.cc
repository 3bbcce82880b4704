#include <string>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/lrn_layer_param.h"
#include "krn/layer/same_shape_layer.h"
#include "krn/layer/spatial_layer_utils.h"

namespace krni {

LRNLayer::LRNLayer() : SameShapeLayer(LAYER_LRN) {}

LRNLayer::~LRNLayer() = default;

Status LRNLayer::InferOutputShape(bool ignore_error) {
    RETURN_ON_NEQ(SameShapeLayer::InferOutputShape(ignore_error), KRN_OK);
    const auto* param = dynamic_cast<const LRNLayerParam*>(param_);
    if (!param) {
        return Status();
    }
    RETURN_ON_NEQ(CheckSpatialInput(input_blobs_, output_blobs_, 2, "LRNLayer", layer_name_, ignore_error), KRN_OK);
    if (param->size < 1) {
        const std::string reason = "local size " + std::to_string(param->size) + " is below 1";
        return RefuseSpatialInput("LRNLayer", layer_name_, reason.c_str(), ignore_error);
    }
    return Status();
}

REGISTER_LAYER(LRNLayer, LAYER_LRN);

}  // namespace krni
