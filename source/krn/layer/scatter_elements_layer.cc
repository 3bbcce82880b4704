/*
 * Infers the output of a scatter along the record's axis. Shape inference checks the blobs, then
 * the record, then the operands, and takes input 0's dims only once nothing has been refused. The
 * type step is separate and sets float after the base rule has run.
 */
#include "krn/layer/scatter_elements_layer.h"

#include <string>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/scatter_layer_param.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/layer/scatter_rule.h"
#include "krn/layer/spatial_layer_utils.h"

namespace krni {

ScatterElementsLayer::ScatterElementsLayer() : BaseLayer(LAYER_SCATTER_ELEMENTS) {}

ScatterElementsLayer::~ScatterElementsLayer() = default;

Status ScatterElementsLayer::InferOutputShape(bool ignore_error) {
    BaseLayer::InferOutputShape(ignore_error);
    RETURN_ON_NEQ(CheckShapeBlobs(input_blobs_, output_blobs_), KRN_OK);
    const auto* param = dynamic_cast<const ScatterElementsLayerParam*>(param_);
    if (!param) {
        return Status(KRNERR_PARAM_ERR, kParamNil);
    }
    std::string refusal;
    // The input count is checked even when ComputedHere() is false. This layer has no stored
    // indices, so the two-input form that ScatterOperandsRefusal knows does not apply, and null is
    // passed for them below.
    if (input_blobs_.size() < 3) {
        refusal = "it reads the data, the indices and the updates, and has " + std::to_string(input_blobs_.size()) +
                  " input" + (input_blobs_.size() == 1 ? "" : "s");
    } else if (ComputedHere()) {
        // The operands at the dims the instance runs at.
        refusal =
            ScatterOperandsRefusal(input_blobs_, nullptr, ScatterIndexing::kAlongAxis, param->axis, ConstantInput(1));
    }
    if (!refusal.empty()) {
        return RefuseNamingLayer("ScatterElementsLayer", layer_name_, refusal.c_str(), ignore_error);
    }
    return TakeFirstInputDims(input_blobs_, output_blobs_);
}

Status ScatterElementsLayer::InferOutputDataType() {
    Status status = BaseLayer::InferOutputDataType();
    // A missing or null first output is skipped, and the base status is still returned.
    if (!output_blobs_.empty() && output_blobs_[0]) {
        output_blobs_[0]->GetBlobDesc().data_type = DATA_TYPE_FLOAT;
    }
    return status;
}

REGISTER_LAYER(ScatterElementsLayer, LAYER_SCATTER_ELEMENTS);

}  // namespace krni
