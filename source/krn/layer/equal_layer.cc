/*
 * Infers the shape and data type of an element-wise equality test. The input count is checked
 * before the broadcast, which would itself accept another number of inputs.
 */
#include "krn/layer/equal_layer.h"

#include "krn/core/macro.h"
#include "krn/layer/broadcast_dims.h"
#include "krn/layer/layer_creator.h"

namespace krni {

EqualLayer::EqualLayer() : BaseLayer(LAYER_EQUAL) {}

EqualLayer::~EqualLayer() = default;

Status EqualLayer::InferOutputShape(bool ignore_error) {
    RETURN_ON_NEQ(BaseLayer::InferOutputShape(ignore_error), KRN_OK);
    RETURN_ON_NEQ(CheckExactInputs(2, "the two operands it compares", ignore_error), KRN_OK);
    return BroadcastInputsToOutput(input_blobs_, output_blobs_, layer_name_, ignore_error);
}

Status EqualLayer::InferOutputDataType() {
    // Runs before the assignment below, so that int8 replaces whatever type the base rule chose.
    RETURN_ON_NEQ(BaseLayer::InferOutputDataType(), KRN_OK);
    if (!output_blobs_.empty() && output_blobs_[0]) {
        output_blobs_[0]->GetBlobDesc().data_type = DATA_TYPE_INT8;
    }
    return Status();
}

REGISTER_LAYER(EqualLayer, LAYER_EQUAL);

}  // namespace krni
