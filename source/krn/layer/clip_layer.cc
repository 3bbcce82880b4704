#include "krn/layer/clip_layer.h"

#include <string>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/activation_layer_param.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"

namespace krni {

ClipLayer::ClipLayer() : BaseLayer(LAYER_CLIP) {}

ClipLayer::~ClipLayer() = default;

Status ClipLayer::InferOutputShape(bool ignore_error) {
    RETURN_ON_NEQ(BaseLayer::InferOutputShape(ignore_error), KRN_OK);
    if (!dynamic_cast<ClipLayerParam*>(param_)) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    return TakeFirstInputDims(input_blobs_, output_blobs_);
}

Status ClipLayer::FillLayerParamWithConstantResource() {
    auto* param = dynamic_cast<ClipLayerParam*>(param_);
    if (!param) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    if (RawBuffer* lower = FindInputConstant(const_resource_, input_blobs_, 1)) {
        RETURN_ON_NEQ(ReadFirstFloat(*lower, "ClipLayer has invalid data type for min value",
                                     "ClipLayer constant is empty", &param->min),
                      KRN_OK);
        RETURN_ON_NEQ(RefuseBoundOfManyValues(*lower, 1, "lower"), KRN_OK);
    }
    if (RawBuffer* upper = FindInputConstant(const_resource_, input_blobs_, 2)) {
        RETURN_ON_NEQ(ReadFirstFloat(*upper, "ClipLayer has invalid data type for max value",
                                     "ClipLayer constant is empty", &param->max),
                      KRN_OK);
        RETURN_ON_NEQ(RefuseBoundOfManyValues(*upper, 2, "upper"), KRN_OK);
    }
    return Status();
}

Status ClipLayer::RefuseBoundOfManyValues(const RawBuffer& bound, size_t index, const char* which) const {
    // A bound is one value: of more, the kernel would clip by the first alone.
    const int count = bound.GetDataCount();
    if (count <= 1) {
        return Status();
    }
    const std::string message = "layer " + layer_name_ + " (" + KindText() + ") clips to one " + which +
                                " bound: blob " + input_blobs_[index]->GetBlobDesc().name + " holds " +
                                std::to_string(count) + " values";
    LOGE("Error: %s\n", message.c_str());
    return Status(KRNERR_PARAM_ERR, message);
}

REGISTER_LAYER(ClipLayer, LAYER_CLIP);

}  // namespace krni
