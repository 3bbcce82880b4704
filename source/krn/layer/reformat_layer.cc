/*
 * Infers dims by pairing inputs and outputs by position, and takes the data type of the outputs
 * from the parameter record. Shape inference does not read the record, so a missing one shows up
 * only in the type step.
 */
#include "krn/layer/reformat_layer.h"

#include "krn/interpreter/layer_param/reformat_layer_param.h"
#include "krn/layer/layer_creator.h"

namespace krni {

ReformatLayer::ReformatLayer() : BaseLayer(LAYER_REFORMAT) {}

ReformatLayer::~ReformatLayer() = default;

Status ReformatLayer::InferOutputShape(bool ignore_error) {
    BaseLayer::InferOutputShape(ignore_error);
    // The loop below indexes the outputs by input position, so a shorter output list has to be
    // refused first.
    if (output_blobs_.size() < input_blobs_.size()) {
        return Status(KRNERR_PARAM_ERR, "Error: layer has too few outputs");
    }
    for (size_t k = 0; k < input_blobs_.size(); ++k) {
        output_blobs_[k]->GetBlobDesc().dims = input_blobs_[k]->GetBlobDesc().dims;
    }
    return Status();
}

Status ReformatLayer::InferOutputDataType() {
    BaseLayer::InferOutputDataType();
    auto* param = dynamic_cast<ReformatLayerParam*>(param_);
    if (!param) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    for (Blob* output : output_blobs_) {
        output->GetBlobDesc().data_type = param->dst_type;
    }
    return Status();
}

REGISTER_LAYER(ReformatLayer, LAYER_REFORMAT);

}  // namespace krni
