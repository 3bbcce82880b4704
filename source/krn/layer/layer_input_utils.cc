/*
 * Helpers for the shape step and for reading constant inputs, written as free functions that keep
 * no state of their own. They work on the blob lists, constant map and flags the caller passes in,
 * and report refusals as a Status. Blob checks come first: an OK from them is what lets the other
 * steps dereference inputs and outputs.
 */
#include "krn/layer/layer_input_utils.h"

#include <algorithm>

#include "krn/core/data_flag_utils.h"
#include "krn/core/macro.h"
#include "krn/layer/layer_constant_utils.h"

namespace krni {

Status RefuseNamingLayer(const char* layer_class, const std::string& layer_name, const char* reason, bool quiet) {
    if (!quiet) {
        LOGE("Error: %s %s: %s\n", layer_class, layer_name.c_str(), reason);
    }
    // The status travels to callers that never see the log: it names the layer too.
    return Status(KRNERR_PARAM_ERR, std::string(layer_class) + " " + layer_name + ": " + reason);
}

Status CheckShapeBlobs(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs, size_t min_inputs) {
    if (inputs.size() < min_inputs) {
        return Status(KRNERR_LAYER_ERR, "Error: layer has no input blob");
    }
    // After an OK, inputs 0 to min_inputs - 1 and output 0 can be dereferenced. With min_inputs 0
    // the inputs are not looked at and only output 0 is checked.
    for (size_t i = 0; i < min_inputs; ++i) {
        if (!inputs[i]) {
            return Status(KRNERR_LAYER_ERR, "Error: layer has no input blob");
        }
    }
    if (outputs.empty() || !outputs[0]) {
        return Status(KRNERR_LAYER_ERR, "Error: layer has no output blob");
    }
    return Status();
}

Status TakeFirstInputDims(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    Status status = CheckShapeBlobs(inputs, outputs);
    if (status == KRN_OK) {
        outputs[0]->GetBlobDesc().dims = inputs[0]->GetBlobDesc().dims;
    }
    return status;
}

RawBuffer* FindInputConstant(const ConstantResource* constants, const std::vector<Blob*>& inputs, size_t index) {
    if (!constants || index >= inputs.size() || !inputs[index]) {
        return nullptr;
    }
    // Constants are keyed by blob name. The pointer returned still belongs to the map, so it is
    // valid only while that entry stays.
    auto found = constants->find(inputs[index]->GetBlobDesc().name);
    return found == constants->end() ? nullptr : found->second.get();
}

Status ReadFirstFloat(const RawBuffer& constant, const char* type_message, const char* empty_message, float* value) {
    std::vector<float> values;
    if (!ReadConstantFloats(constant, values)) {
        return Status(KRNERR_PARAM_ERR, type_message);
    }
    if (values.empty()) {
        return Status(KRNERR_PARAM_ERR, empty_message);
    }
    *value = values[0];
    return Status();
}

// In a normal run with a constant map, output is dereferenced and must not be null.
bool IsFoldedConstantOutput(RuntimeMode runtime_mode, const ConstantResource* constants, Blob* output) {
    return runtime_mode == RUNTIME_MODE_NORMAL && constants && constants->count(output->GetBlobDesc().name) > 0;
}

void MarkOutputsKnownFromDims(const std::vector<Blob*>& outputs) {
    for (Blob* output : outputs) {
        if (!output) {
            continue;
        }
        // The dims of a constant never change: what follows from them is a
        // constant too, one of the statuses every later step knows.
        const int flag = output->GetFlag();
        // Taking the larger status raises a lower one to the shape-differ level and keeps a higher
        // one, so calling this again changes nothing.
        const int change = std::max(DataFlagUtils::ChangeStatus(flag), int{DATA_FLAG_CHANGE_IF_SHAPE_DIFFER});
        // The low 16 bits are cleared before the new change and allocation bits go in; the bits
        // above them survive.
        output->SetFlag((flag & ~0xFFFF) | change | DATA_FLAG_ALLOCATE_IN_FORWARD);
    }
}

}  // namespace krni
