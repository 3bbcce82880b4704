/*
 * Infers the output dims of two-operand layers and records how each operand broadcasts to them.
 * The shape step takes one of two paths: a constant held in the layer's resource, or operands that
 * come only from the input blobs. Both write their results to the output blob and the layer's
 * param.
 */
#include "krn/layer/multidir_broadcast_layer.h"

#include <string>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/element_wise_layer_param.h"
#include "krn/layer/broadcast_dims.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

// The broadcast types and a stored constant's dims go to the acc's record at
// every shape step.
MultidirBroadcastLayer::MultidirBroadcastLayer(LayerType type) : ElementwiseLayer(type) {
    derives_param_ = true;
}

MultidirBroadcastLayer::~MultidirBroadcastLayer() = default;

Status MultidirBroadcastLayer::InferOutputShape(bool ignore_error) {
    BaseLayer::InferOutputShape(ignore_error);
    auto* param = RefreshDerivedParam<MultidirBroadcastLayerParam>();
    if (!param) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    RETURN_ON_NEQ(CheckShapeBlobs(input_blobs_, output_blobs_), KRN_OK);
    // The resource decides the path before input 1 is looked at, since with a stored constant the
    // one input blob is not both operands.
    if (dynamic_cast<EltwiseLayerResource*>(resource_)) {
        return BroadcastWithStoredConstant(input_blobs_, output_blobs_, param,
                                           static_cast<EltwiseLayerResource*>(resource_)->constant,
                                           "MultidirBroadcastLayer", layer_name_, ignore_error);
    }

    // A single input is both operands.
    const DimsVector dims_a = input_blobs_[0]->GetBlobDesc().dims;
    const DimsVector dims_b = input_blobs_.size() > 1 && input_blobs_[1] ? input_blobs_[1]->GetBlobDesc().dims : dims_a;
    RETURN_ON_NEQ(BroadcastInputsToOutput(input_blobs_, output_blobs_, layer_name_, ignore_error), KRN_OK);
    // Read only after the broadcast has set output 0, because both codes compare an operand with
    // the final dims: {2,3,4,4} with {1,3,1,1} should be classified against {2,3,4,4}.
    const DimsVector output_dims = output_blobs_[0]->GetBlobDesc().dims;
    param->input0_broadcast_type = OperandBroadcastType(output_dims, dims_a);
    param->input1_broadcast_type = OperandBroadcastType(output_dims, dims_b);
    return Status();
}

std::vector<RecordOperand> MultidirBroadcastLayer::RecordOperands() const {
    return StoredConstantOperand(param_, resource_);
}

}  // namespace krni
