/*
 * Derives the dims of a grid sampling output, with batch and channels from the data and spatial
 * extents from the grid. The refusal rule runs before any extent is replaced, so the loop meets
 * only 4-D data and a 4-D grid.
 */
#include "krn/layer/grid_sample_layer.h"

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/grid_sample_layer_param.h"
#include "krn/layer/grid_sample_rule.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/layer/spatial_layer_utils.h"

namespace krni {

GridSampleLayer::GridSampleLayer() : BaseLayer(LAYER_GRIDSAMPLE) {}

GridSampleLayer::~GridSampleLayer() = default;

Status GridSampleLayer::InferOutputShape(bool ignore_error) {
    BaseLayer::InferOutputShape(ignore_error);
    RETURN_ON_NEQ(CheckShapeBlobs(input_blobs_, output_blobs_, 2), KRN_OK);
    // A copy, since the loop below overwrites extents and input 0 has to keep its own.
    DimsVector output_dims = input_blobs_[0]->GetBlobDesc().dims;
    const DimsVector& grid_dims = input_blobs_[1]->GetBlobDesc().dims;
    const auto* param = dynamic_cast<const GridSampleLayerParam*>(param_);
    if (!param) {
        return Status(KRNERR_PARAM_ERR, kParamNil);
    }
    const std::string refusal = GridSampleRefusal(*param, output_dims, grid_dims);
    if (!refusal.empty()) {
        return RefuseNamingLayer("GridSampleLayer", layer_name_, refusal.c_str(), ignore_error);
    }
    // Data {1,3,8,8} with a grid {1,5,6,2}: i = 2 takes 5 and i = 3 takes 6, giving {1,3,5,6}.
    for (size_t i = 2; i < output_dims.size() && i - 1 < grid_dims.size(); ++i) {
        output_dims[i] = grid_dims[i - 1];
    }
    output_blobs_[0]->GetBlobDesc().dims = output_dims;
    return Status();
}

REGISTER_LAYER(GridSampleLayer, LAYER_GRIDSAMPLE);

}  // namespace krni
