/*
 * Infers the shape and data type of an element-wise greater-than test, where an operand may be a
 * constant stored in the resource. The shape step works on a derived param record, which
 * RecordOperands does not use: it reads the layer's own param_ and resource_.
 */
#include "krn/layer/greater_layer.h"

#include "krn/core/macro.h"
#include "krn/layer/broadcast_dims.h"
#include "krn/layer/layer_creator.h"

namespace krni {

// A stored constant's broadcast goes to the acc's record at every shape step.
GreaterLayer::GreaterLayer() : BaseLayer(LAYER_GREATER) {
    derives_param_ = true;
}

GreaterLayer::~GreaterLayer() = default;

Status GreaterLayer::InferOutputShape(bool ignore_error) {
    BaseLayer::InferOutputShape(ignore_error);
    // Must precede the broadcast, which is handed the acc's record through GetAccParam().
    RefreshDerivedParam<MultidirBroadcastLayerParam>();
    return BroadcastOperandsToOutput(input_blobs_, output_blobs_, GetAccParam(), resource_, "GreaterLayer", layer_name_,
                                     ignore_error);
}

Status GreaterLayer::InferOutputDataType() {
    BaseLayer::InferOutputDataType();
    for (Blob* output : output_blobs_) {
        output->GetBlobDesc().data_type = DATA_TYPE_INT8;
    }
    return Status();
}

std::vector<RecordOperand> GreaterLayer::RecordOperands() const {
    return StoredConstantOperand(param_, resource_);
}

REGISTER_LAYER(GreaterLayer, LAYER_GREATER);

}  // namespace krni
