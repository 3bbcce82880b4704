#include "krn/layer/lstm_onnx_layer.h"

#include <string>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/lstm_onnx_layer_param.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/layer/spatial_layer_utils.h"

namespace krni {

LSTMONNXLayer::LSTMONNXLayer() : BaseLayer(LAYER_LSTMONNX) {}

LSTMONNXLayer::~LSTMONNXLayer() = default;

Status LSTMONNXLayer::InferOutputShape(bool ignore_error) {
    BaseLayer::InferOutputShape(ignore_error);
    auto* param = dynamic_cast<LSTMONNXLayerParam*>(param_);
    if (!param) {
        return Status(KRNERR_PARAM_ERR, kParamNil);
    }
    RETURN_ON_NEQ(CheckSpatialInput(input_blobs_, output_blobs_, 2, "LSTMONNXLayer", layer_name_, ignore_error),
                  KRN_OK);
    // Every device reads the weights of one direction, or of two for 2.
    if (param->direction < 0 || param->direction > 2) {
        const std::string reason =
            "direction " + std::to_string(param->direction) + " is not supported (0 forward, 1 reverse, 2 both)";
        return RefuseNamingLayer("LSTMONNXLayer", layer_name_, reason.c_str(), ignore_error);
    }
    const DimsVector& input_dims = input_blobs_[0]->GetBlobDesc().dims;
    const int sequence = input_dims[0];
    const int batch = input_dims[1];
    const int directions = param->direction > 1 ? 2 : 1;
    const int hidden = param->hidden_size;

    const int64_t features = int64_t{directions} * hidden;
    if (!FitsInt({features})) {
        return RefuseNamingLayer("LSTMONNXLayer", layer_name_, kSizeOutOfRange, ignore_error);
    }
    output_blobs_[0]->GetBlobDesc().dims = {sequence, batch, static_cast<int>(features)};
    if (output_blobs_.size() >= 3) {
        for (size_t i = 1; i <= 2; ++i) {
            if (output_blobs_[i]) {
                output_blobs_[i]->GetBlobDesc().dims = {directions, batch, hidden};
            }
        }
    }
    return Status();
}

REGISTER_LAYER(LSTMONNXLayer, LAYER_LSTMONNX);

}  // namespace krni
