/*
 * Infers the output dims of an ONNX-form LSTM and refuses weights that do not fit its recurrence.
 * The shape step reads sequence length and batch from X and direction and hidden size from the
 * param, then passes them to WeightsRefusal, which compares the value counts of the weight inputs.
 * An empty reason means they fit; other text becomes the refusal. This step writes output dims
 * only after all checks have passed.
 */
#include "krn/layer/lstm_onnx_layer.h"

#include <string>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/lstm_onnx_layer_param.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/layer/spatial_layer_utils.h"
#include "krn/utils/dims_vector_utils.h"
#include "krn/utils/string_format.h"

namespace krni {

namespace {

// The reason no device runs the recurrence over the inputs, or "": W, R and
// B (inputs 1 to 3), and with six inputs the initial states (4 and 5), hold
// exactly the values `directions` of `hidden` units over `features` inputs
// per step read.
std::string WeightsRefusal(const std::vector<Blob*>& inputs, int64_t directions, int64_t hidden, int64_t features) {
    // Inputs 1 to 3 are indexed below, so a shorter list must stop here.
    if (inputs.size() < 4) {
        return "it reads X, W, R and B, and has " + std::to_string(inputs.size()) +
               (inputs.size() == 1 ? " input" : " inputs");
    }
    if (hidden < 1) {
        return "hidden size " + std::to_string(hidden) + " is below 1";
    }
    // Dim 1 exists because the caller has already refused an X of fewer than two dims.
    const int64_t batch = inputs[0]->GetBlobDesc().dims[1];
    // Counts are compared, not shapes. With 2 directions, hidden size 8 and 16 features, W needs 2
    // x 4 x 8 x 16 = 1024 values, R 2 x 4 x 8 x 8 = 512 and B 2 x 8 x 8 = 128.
    const struct {
        size_t index;
        const char* name;
        int64_t count;
    } operands[] = {
        {1, "W", DimsVectorUtils::CheckedProduct({directions, 4, hidden, features})},
        {2, "R", DimsVectorUtils::CheckedProduct({directions, 4, hidden, hidden})},
        {3, "B", DimsVectorUtils::CheckedProduct({directions, 8, hidden})},
        {4, "the initial hidden state", DimsVectorUtils::CheckedProduct({directions, batch, hidden})},
        {5, "the initial cell state", DimsVectorUtils::CheckedProduct({directions, batch, hidden})},
    };
    // The initial states count only with both given.
    const size_t read = inputs.size() >= 6 ? 6 : 4;
    for (const auto& operand : operands) {
        // With five inputs, input 4 is skipped too, as one initial state alone is not read.
        if (operand.index >= read) {
            continue;
        }
        const DimsVector& dims = inputs[operand.index]->GetBlobDesc().dims;
        // The overflow test comes first, so that two counts that both overflow cannot pass as
        // equal.
        if (operand.count >= DimsVectorUtils::kCountOverflow ||
            DimsVectorUtils::CheckedCount(dims) != operand.count) {
            return std::string(operand.name) + " (input " + std::to_string(operand.index) + ") of dims " +
                   DimsToString(dims) + " does not hold the " + std::to_string(operand.count) + " values that " +
                   std::to_string(directions) + (directions == 1 ? " direction" : " directions") +
                   " of hidden size " + std::to_string(hidden) + " over " + std::to_string(features) +
                   " features read";
        }
    }
    return "";
}

}  // namespace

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
    // Directions 0 and 1 each need one set of weights; they differ in no dims.
    const int directions = param->direction > 1 ? 2 : 1;
    const int hidden = param->hidden_size;

    // Multiplied in 64 bits so the range check sees the true value: two directions of hidden size
    // 1500000000 give 3000000000, which an int cannot hold.
    const int64_t features = int64_t{directions} * hidden;
    if (!FitsInt({features})) {
        return RefuseNamingLayer("LSTMONNXLayer", layer_name_, kSizeOutOfRange, ignore_error);
    }
    // The dims of X from 2 on are flattened into one feature count: X of (10, 4, 3, 5) has 15
    // features per step.
    const std::string refusal =
        WeightsRefusal(input_blobs_, directions, hidden, DimsVectorUtils::CheckedCount(input_dims, 2));
    if (!refusal.empty()) {
        return RefuseNamingLayer("LSTMONNXLayer", layer_name_, refusal.c_str(), ignore_error);
    }
    // For X of (10, 4, 15), hidden size 8 and direction 2, output 0 gets (10, 4, 16) and the state
    // outputs get (2, 4, 8).
    output_blobs_[0]->GetBlobDesc().dims = {sequence, batch, static_cast<int>(features)};
    for (size_t i = 1; i < output_blobs_.size(); ++i) {
        if (output_blobs_[i]) {
            output_blobs_[i]->GetBlobDesc().dims = {directions, batch, hidden};
        }
    }
    return Status();
}

REGISTER_LAYER(LSTMONNXLayer, LAYER_LSTMONNX);

}  // namespace krni
