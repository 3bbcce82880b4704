/*
 * Gives a clamping layer its output shape and its bounds. The shape step requires a ClipLayerParam
 * and passes the first input's dims on; the constant step overwrites that record's bounds in place
 * from constant inputs.
 */
#include "krn/layer/clip_layer.h"

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/activation_layer_param.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"

namespace krni {

ClipLayer::ClipLayer() : BaseLayer(LAYER_CLIP) {}

ClipLayer::~ClipLayer() = default;

Status ClipLayer::InferOutputShape(bool ignore_error) {
    RETURN_ON_NEQ(BaseLayer::InferOutputShape(ignore_error), KRN_OK);
    // The cast gives null both for a missing record and for one of another type.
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
    // Each bound is handled on its own: with a record of 0 and 6 and a lone constant 4 on input 2,
    // the bounds become 0 and 4.
    if (RawBuffer* lower = FindInputConstant(const_resource_, input_blobs_, 1)) {
        RETURN_ON_NEQ(ReadFirstFloat(*lower, "ClipLayer has invalid data type for min value",
                                     "ClipLayer constant is empty", &param->min),
                      KRN_OK);
    }
    // A failure here comes after `min` may already have been replaced.
    if (RawBuffer* upper = FindInputConstant(const_resource_, input_blobs_, 2)) {
        RETURN_ON_NEQ(ReadFirstFloat(*upper, "ClipLayer has invalid data type for max value",
                                     "ClipLayer constant is empty", &param->max),
                      KRN_OK);
    }
    return Status();
}

REGISTER_LAYER(ClipLayer, LAYER_CLIP);

}  // namespace krni
