/*
 * Defines the LAYER_SIGNED_MUL kind, whose shape step runs the one-operand rule first and then
 * refuses an input of fewer than two dims.
 */
#include "krn/core/macro.h"
#include "krn/layer/elementwise_layer.h"
#include "krn/layer/spatial_layer_utils.h"

namespace krni {

SignedMulLayer::SignedMulLayer() : OneOperandLayer(LAYER_SIGNED_MUL) {}

Status SignedMulLayer::InferOutputShape(bool ignore_error) {
    RETURN_ON_NEQ(OneOperandLayer::InferOutputShape(ignore_error), KRN_OK);
    return CheckSpatialInput(input_blobs_, output_blobs_, 2, "SignedMulLayer", layer_name_, ignore_error);
}

DEFINE_LAYER_KIND(SignedMulLayer, LAYER_SIGNED_MUL);

}  // namespace krni
