#include "krn/layer/inner_product_layer.h"

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/inner_product_layer_param.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/layer/spatial_layer_utils.h"

namespace krni {

InnerProductLayer::InnerProductLayer() : BaseLayer(LAYER_INNER_PRODUCT) {}

InnerProductLayer::~InnerProductLayer() = default;

Status InnerProductLayer::InferOutputShape(bool ignore_error) {
    BaseLayer::InferOutputShape(ignore_error);
    auto* param = dynamic_cast<InnerProductLayerParam*>(param_);
    if (!param) {
        return Status(KRNERR_PARAM_ERR, kParamNil);
    }
    RETURN_ON_NEQ(CheckShapeBlobs(input_blobs_, output_blobs_), KRN_OK);
    const DimsVector& input_dims = input_blobs_[0]->GetBlobDesc().dims;
    if (param->axis > static_cast<int>(input_dims.size())) {
        return RefuseSpatialInput("InnerProductLayer", layer_name_, "axis above the input rank", ignore_error);
    }
    DimsVector output_dims;
    if (param->axis > 0) {
        output_dims.assign(input_dims.begin(), input_dims.begin() + param->axis);
    }
    output_dims.push_back(param->num_output);
    output_blobs_[0]->GetBlobDesc().dims = output_dims;
    return Status();
}

REGISTER_LAYER(InnerProductLayer, LAYER_INNER_PRODUCT);

}  // namespace krni
