/*
 * Infers the output shape of a scatter whose indices are tuples addressing the leading dims of the
 * data. It reads no parameter record, only the optional resource with stored indices.
 * ScatterOperandsRefusal judges the operands before input 0's dims are taken, and RecordOperands
 * reports the stored indices.
 */
#include "krn/layer/scatter_nd_layer.h"

#include <string>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/scatter_layer_param.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/layer/scatter_rule.h"
#include "krn/layer/spatial_layer_utils.h"

namespace krni {

ScatterNDLayer::ScatterNDLayer() : BaseLayer(LAYER_SCATTER_ND) {}

ScatterNDLayer::~ScatterNDLayer() = default;

Status ScatterNDLayer::InferOutputShape(bool ignore_error) {
    BaseLayer::InferOutputShape(ignore_error);
    RETURN_ON_NEQ(CheckShapeBlobs(input_blobs_, output_blobs_), KRN_OK);
    auto* resource = dynamic_cast<ScatterNDLayerResource*>(resource_);
    std::string refusal;
    // The axis is passed as 0 because tuple indexing does not use one; the last dim of the indices
    // says how many data dims a tuple addresses.
    if (ComputedHere()) {
        // The operands at the dims the instance runs at.
        refusal = ScatterOperandsRefusal(input_blobs_, resource ? &resource->indices : nullptr,
                                         ScatterIndexing::kTuples, 0, ConstantInput(1));
    }
    if (!refusal.empty()) {
        return RefuseNamingLayer("ScatterNDLayer", layer_name_, refusal.c_str(), ignore_error);
    }
    return TakeFirstInputDims(input_blobs_, output_blobs_);
}

std::vector<RecordOperand> ScatterNDLayer::RecordOperands() const {
    auto* resource = dynamic_cast<ScatterNDLayerResource*>(resource_);
    return StoredIndicesOperand(input_blobs_.size(), resource ? &resource->indices : nullptr);
}

REGISTER_LAYER(ScatterNDLayer, LAYER_SCATTER_ND);

}  // namespace krni
