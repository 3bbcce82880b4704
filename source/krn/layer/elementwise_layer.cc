/*
 * Derives output 0's dims by broadcasting the inputs together. OneOperandLayer runs that step
 * first, then compares the dims it wrote with input 0's and turns a difference into an error.
 */
#include "krn/layer/elementwise_layer.h"

#include <string>

#include "krn/core/macro.h"
#include "krn/layer/broadcast_dims.h"
#include "krn/utils/string_format.h"

namespace krni {

ElementwiseLayer::ElementwiseLayer(LayerType type) : BaseLayer(type) {}

ElementwiseLayer::~ElementwiseLayer() = default;

Status ElementwiseLayer::InferOutputShape(bool ignore_error) {
    BaseLayer::InferOutputShape(ignore_error);
    return BroadcastInputsToOutput(input_blobs_, output_blobs_, layer_name_, ignore_error);
}

OneOperandLayer::OneOperandLayer(LayerType type) : ElementwiseLayer(type) {}

OneOperandLayer::~OneOperandLayer() = default;

Status OneOperandLayer::InferOutputShape(bool ignore_error) {
    // Has to come first: its success is what guarantees the input 0 and output 0 indexed below.
    RETURN_ON_NEQ(ElementwiseLayer::InferOutputShape(ignore_error), KRN_OK);
    const DimsVector& dims = input_blobs_[0]->GetBlobDesc().dims;
    const DimsVector& output = output_blobs_[0]->GetBlobDesc().dims;
    if (output == dims) {
        return Status();
    }
    // Reached for inputs such as {1,3,1,1} and {1,3,4,4}, which broadcast to {1,3,4,4}; in the
    // opposite order they pass, since input 0 then already has the output's dims.
    std::string inputs;
    for (Blob* input : input_blobs_) {
        inputs += (inputs.empty() ? "" : " and ") + DimsToString(input->GetBlobDesc().dims);
    }
    const std::string message = "layer " + layer_name_ + " (" + KindText() +
                                ") computes from its first input alone: inputs of dims " + inputs +
                                " broadcast to " + DimsToString(output) + ", not to the first's";
    if (!ignore_error) {
        LOGE("Error: %s\n", message.c_str());
    }
    return Status(KRNERR_PARAM_ERR, message);
}

}  // namespace krni
