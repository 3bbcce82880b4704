/*
 * Infers the output shape of a scatter along the record's axis whose indices come either from
 * input 1 or from the layer's resource. The operands are judged by ScatterOperandsRefusal, and
 * input 0's dims are taken only when it gives no reason. RecordOperands reports the indices of the
 * resource form.
 */
#include "krn/layer/scatter_layer.h"

#include <string>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/scatter_layer_param.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/layer/scatter_rule.h"
#include "krn/layer/spatial_layer_utils.h"

namespace krni {

ScatterLayer::ScatterLayer() : BaseLayer(LAYER_SCATTER) {}

ScatterLayer::~ScatterLayer() = default;

Status ScatterLayer::InferOutputShape(bool ignore_error) {
    BaseLayer::InferOutputShape(ignore_error);
    RETURN_ON_NEQ(CheckShapeBlobs(input_blobs_, output_blobs_), KRN_OK);
    const auto* param = dynamic_cast<const ScatterLayerParam*>(param_);
    if (!param) {
        return Status(KRNERR_PARAM_ERR, kParamNil);
    }
    // A null resource is no error in itself: stored indices are needed only when there are fewer
    // than three inputs, and ScatterOperandsRefusal then gives the reason.
    auto* resource = dynamic_cast<ScatterLayerResource*>(resource_);
    std::string refusal;
    // When ComputedHere() is false the operands go unchecked and the output still takes input 0's
    // dims.
    if (ComputedHere()) {
        // The operands at the dims the instance runs at.
        refusal = ScatterOperandsRefusal(input_blobs_, resource ? &resource->indices : nullptr,
                                         ScatterIndexing::kAlongAxis, param->axis, ConstantInput(1));
    }
    if (!refusal.empty()) {
        return RefuseNamingLayer("ScatterLayer", layer_name_, refusal.c_str(), ignore_error);
    }
    return TakeFirstInputDims(input_blobs_, output_blobs_);
}

std::vector<RecordOperand> ScatterLayer::RecordOperands() const {
    auto* resource = dynamic_cast<ScatterLayerResource*>(resource_);
    return StoredIndicesOperand(input_blobs_.size(), resource ? &resource->indices : nullptr);
}

REGISTER_LAYER(ScatterLayer, LAYER_SCATTER);

}  // namespace krni
