/*
 * Infers shapes in a chain of steps, each run only if the one before returned OK: the same-shape
 * base, the input check with a minimum of 2, then LRN's own local size. AcrossChannelsLayer takes
 * the class name from the derived constructor, so its refusals name the concrete kind.
 */
#include <string>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/lrn_layer_param.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/same_shape_layer.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/layer/spatial_layer_utils.h"

namespace krni {

AcrossChannelsLayer::AcrossChannelsLayer(LayerType type, const char* layer_class)
    : SameShapeLayer(type), layer_class_(layer_class) {}

AcrossChannelsLayer::~AcrossChannelsLayer() = default;

Status AcrossChannelsLayer::InferOutputShape(bool ignore_error) {
    RETURN_ON_NEQ(SameShapeLayer::InferOutputShape(ignore_error), KRN_OK);
    return CheckSpatialInput(input_blobs_, output_blobs_, 2, layer_class_, layer_name_, ignore_error);
}

LRNLayer::LRNLayer() : AcrossChannelsLayer(LAYER_LRN, "LRNLayer") {}

LRNLayer::~LRNLayer() = default;

Status LRNLayer::InferOutputShape(bool ignore_error) {
    RETURN_ON_NEQ(AcrossChannelsLayer::InferOutputShape(ignore_error), KRN_OK);
    const auto* param = dynamic_cast<const LRNLayerParam*>(param_);
    // Size 1 passes; size 0 is refused with "local size 0 is below 1".
    if (param && param->size < 1) {
        const std::string reason = "local size " + std::to_string(param->size) + " is below 1";
        // The status copies the text, so the local string may end here.
        return RefuseNamingLayer("LRNLayer", layer_name_, reason.c_str(), ignore_error);
    }
    return Status();
}

REGISTER_LAYER(LRNLayer, LAYER_LRN);

}  // namespace krni
