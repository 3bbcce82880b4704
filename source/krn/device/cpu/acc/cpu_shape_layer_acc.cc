/*
 * Two kernels that answer from input 0's dims alone, without reading its data. Each builds a short
 * list of ints and hands it to WriteInts, which checks output 0 and stores the list. Dims {2, 3,
 * 4} give 2, 3, 4 from the shape kernel and the single value 24 from the size kernel.
 */
#include "krn/device/cpu/acc/cpu_shape_layer_acc.h"

#include <string>

#include "krn/core/macro.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

// Writes the values as int32 into output 0 after checking its type and room.
Status WriteInts(const char* kind, const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                 const std::vector<int>& values) {
    if (outputs[0]->GetBlobDesc().data_type != DATA_TYPE_INT32) {
        LOGE("output blob of %s Layer has wrong data type \n", kind);
        return Status(KRNERR_INST_ERR, "output blob has wrong data type");
    }
    // A larger output passes, and its elements past the values stay unwritten. Output dims that
    // ElementCount finds invalid come back as -1, which is below any list size, so they are
    // refused here as well.
    if (ElementCount(outputs[0]) < static_cast<int64_t>(values.size())) {
        return Status(KRNERR_PARAM_ERR, std::string(kind) + " output blob is too small");
    }
    int* out = BlobData<int>(outputs[0]);
    for (size_t i = 0; i < values.size(); ++i) out[i] = values[i];
    return Status();
}

}  // namespace

Status CpuShapeLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (inputs.empty() || outputs.empty()) {
        return Status(KRNERR_LAYER_ERR, "layer's inputs size must >= 1");
    }
    return WriteInts("Shape", inputs, outputs, inputs[0]->GetBlobDesc().dims);
}

Status CpuSizeLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (inputs.empty() || outputs.empty()) {
        return Status(KRNERR_LAYER_ERR, "layer's inputs size must >= 1");
    }
    return WriteInts("Size", inputs, outputs, {DimsVectorUtils::Count(inputs[0]->GetBlobDesc().dims)});
}

REGISTER_CPU_ACC(CpuShapeLayerAcc, LAYER_SHAPE);
REGISTER_CPU_ACC(CpuSizeLayerAcc, LAYER_SIZE);

}  // namespace krni
