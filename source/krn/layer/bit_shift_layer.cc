/*
 * Gives output 0 the dims of input 0 through TakeFirstInputDims; the shape step reads the blobs
 * alone and no field of the layer's record.
 */
#include "krn/layer/bit_shift_layer.h"

#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"

namespace krni {

BitShiftLayer::BitShiftLayer() : BaseLayer(LAYER_BITSHIFT) {}

BitShiftLayer::~BitShiftLayer() = default;

Status BitShiftLayer::InferOutputShape(bool ignore_error) {
    BaseLayer::InferOutputShape(ignore_error);
    return TakeFirstInputDims(input_blobs_, output_blobs_);
}

REGISTER_LAYER(BitShiftLayer, LAYER_BITSHIFT);

}  // namespace krni
