/*
 * Gives the power layer its output dims and moves a constant exponent from the model's constants
 * into the layer's record. The exponent is a single value, so it takes no part in the shape:
 * output dims come from input 0 alone.
 */
#include "krn/layer/pow_layer.h"

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/pow_layer_param.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"

namespace krni {

PowLayer::PowLayer() : BaseLayer(LAYER_POWER) {}

PowLayer::~PowLayer() = default;

Status PowLayer::InferOutputShape(bool ignore_error) {
    RETURN_ON_NEQ(BaseLayer::InferOutputShape(ignore_error), KRN_OK);
    if (!dynamic_cast<PowLayerParam*>(param_)) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    return TakeFirstInputDims(input_blobs_, output_blobs_);
}

Status PowLayer::FillLayerParamWithConstantResource() {
    auto* param = dynamic_cast<PowLayerParam*>(param_);
    if (!param) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    // An exponent that is not constant is no error: the record keeps the value it has.
    RawBuffer* exponent = FindInputConstant(const_resource_, input_blobs_, 1);
    if (!exponent) {
        return Status();
    }
    // The text of the float check is the one the engine has always given.
    RETURN_ON_NEQ(ReadFirstFloat(*exponent, "ClipLayer has invalid data type for min value",
                                 "PowLayer constant is empty", &param->exponent),
                  KRN_OK);
    // Checked after the read, so a constant {2, 3} is refused but leaves 2 in the record.
    if (exponent->GetDataCount() >= 2) {
        return Status(KRNERR_PARAM_ERR, "PowLayer only dont support broad cast right now");
    }
    return Status();
}

REGISTER_LAYER(PowLayer, LAYER_POWER);

}  // namespace krni
