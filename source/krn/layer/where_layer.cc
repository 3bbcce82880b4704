/*
 * Infers the output of a three-input select: its dims by broadcasting the inputs together, its
 * data type from input 0. The shape step insists on exactly three inputs before it broadcasts.
 */
#include "krn/layer/where_layer.h"

#include "krn/core/macro.h"
#include "krn/layer/broadcast_dims.h"
#include "krn/layer/layer_creator.h"

namespace krni {

WhereLayer::WhereLayer() : BaseLayer(LAYER_WHERE) {}

WhereLayer::~WhereLayer() = default;

Status WhereLayer::InferOutputShape(bool ignore_error) {
    RETURN_ON_NEQ(BaseLayer::InferOutputShape(ignore_error), KRN_OK);
    RETURN_ON_NEQ(CheckExactInputs(3, "x, y and the condition", ignore_error), KRN_OK);
    return BroadcastInputsToOutput(input_blobs_, output_blobs_, layer_name_, ignore_error);
}

Status WhereLayer::InferOutputDataType() {
    RETURN_ON_NEQ(BaseLayer::InferOutputDataType(), KRN_OK);
    // Input 0 is x, so the output takes the type of a value, not the condition's. Absent blobs are
    // skipped here, not refused.
    if (!input_blobs_.empty() && input_blobs_[0] && !output_blobs_.empty() && output_blobs_[0]) {
        output_blobs_[0]->GetBlobDesc().data_type = input_blobs_[0]->GetBlobDesc().data_type;
    }
    return Status();
}

REGISTER_LAYER(WhereLayer, LAYER_WHERE);

}  // namespace krni
