/*
 * Copies input 0 to output 0 for layers that change only the dims, with all three Forward methods
 * ending in CopyInputToOutput. The new shape is not worked out here; the output blob must already
 * carry it.
 */
#include "krn/device/cpu/acc/cpu_copy_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/flatten_layer_param.h"

namespace krni {

namespace {

Status CopyInputToOutput(const char* name, const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (inputs.empty() || outputs.empty()) {
        return Status(KRNERR_LAYER_ERR, "layer's inputs size must >= 1");
    }
    RETURN_ON_NEQ(CheckSameCount(name, inputs[0], outputs[0]), KRN_OK);
    // The byte length comes from the output's count and element size, so the count check above has
    // to pass first to keep the copy matched to the input's elements.
    CopyUnlessShared(inputs[0], outputs[0], ElementCount(outputs[0]) * ElementBytes(outputs[0]));
    return Status();
}

}  // namespace

Status CpuFlattenLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // The record is only required to exist; none of its fields are read, since the output dims
    // already hold the result.
    if (!dynamic_cast<FlattenLayerParam*>(param_)) {
        return Status(KRNERR_MODEL_ERR, "Error: FlattenLayerParam is nil");
    }
    return CopyInputToOutput("CpuFlattenLayerAcc", inputs, outputs);
}

Status CpuSqueezeLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return CopyInputToOutput("CpuSqueezeLayerAcc", inputs, outputs);
}

Status CpuUnsqueezeLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return CopyInputToOutput("CpuUnsqueezeLayerAcc", inputs, outputs);
}

REGISTER_CPU_ACC(CpuFlattenLayerAcc, LAYER_FLATTEN);
REGISTER_CPU_ACC(CpuSqueezeLayerAcc, LAYER_SQUEEZE);
REGISTER_CPU_ACC(CpuUnsqueezeLayerAcc, LAYER_UNSQUEEZE);

}  // namespace krni
