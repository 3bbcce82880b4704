/*
 * Derives the output dims of a fully connected layer and makes sure that stored weights fit the
 * input. InferOutputShape builds the dims from the axis and the output count, then has
 * CheckWeightCounts compare the stored counts with the input dims, and writes output 0 only if
 * they agree.
 */
#include "krn/layer/inner_product_layer.h"

#include <string>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/inner_product_layer_param.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/layer/spatial_layer_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

Status CheckWeightCounts(const InnerProductLayerParam& param, const LayerResource* resource,
                         const DimsVector& input_dims, const std::string& layer_name, bool quiet) {
    const auto* weights = dynamic_cast<const InnerProductLayerResource*>(resource);
    // A missing resource, one of another class or an empty weight buffer is accepted, and the bias
    // is then not checked either.
    if (!weights || weights->weight_handle.GetBytesSize() == 0) {
        return Status();
    }
    // Past INT_MAX the product stops at kCountOverflow, which no buffer holds.
    const int64_t length = DimsVectorUtils::CheckedCount(input_dims, 1);
    // An input of (2, 3, 4) has length 3 x 4 = 12, so 5 outputs need exactly 60 weights; 59 or 61
    // are refused.
    const int64_t expected = DimsVectorUtils::CheckedProduct({param.num_output, length});
    const int64_t have = weights->weight_handle.GetDataCount();
    if (have != expected) {
        const std::string reason = "the weights hold " + std::to_string(have) + " values where " +
                                   std::to_string(param.num_output) + " outputs of input length " +
                                   std::to_string(length) + " need " + std::to_string(expected);
        return RefuseNamingLayer("InnerProductLayer", layer_name, reason.c_str(), quiet);
    }
    const int64_t bias = weights->bias_handle.GetDataCount();
    // The bias is compared only when the flag is set and its buffer holds bytes, so a flagged but
    // empty bias passes here.
    if (param.has_bias != 0 && weights->bias_handle.GetBytesSize() > 0 && bias != param.num_output) {
        const std::string reason =
            "the bias holds " + std::to_string(bias) + " values for " + std::to_string(param.num_output) + " outputs";
        return RefuseNamingLayer("InnerProductLayer", layer_name, reason.c_str(), quiet);
    }
    return Status();
}

}  // namespace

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
    // An axis equal to the rank is allowed: every input dim is kept and one is appended. A larger
    // one would take the iterator range below past the end of the dims.
    if (param->axis > static_cast<int>(input_dims.size())) {
        return RefuseNamingLayer("InnerProductLayer", layer_name_, "axis above the input rank", ignore_error);
    }
    // For an input of (2, 3, 4) and 5 outputs, axis 1 gives (2, 5), axis 2 gives (2, 3, 5) and
    // axis 0 gives (5).
    DimsVector output_dims;
    if (param->axis > 0) {
        output_dims.assign(input_dims.begin(), input_dims.begin() + param->axis);
    }
    output_dims.push_back(param->num_output);
    RETURN_ON_NEQ(CheckWeightCounts(*param, resource_, input_dims, layer_name_, ignore_error), KRN_OK);
    output_blobs_[0]->GetBlobDesc().dims = output_dims;
    return Status();
}

REGISTER_LAYER(InnerProductLayer, LAYER_INNER_PRODUCT);

}  // namespace krni
