/*
 * Serves squeeze and unsqueeze with one raw memory copy, since adding or removing dims of 1 leaves
 * plain data in the same order. Both DoForward methods pass straight to CopyShapeChange, which
 * takes the amount from the blobs' dims and reads no layer record.
 */
#include "krn/device/arm/acc/arm_squeeze_layer_acc.h"

#include <algorithm>
#include <cstring>

#include "krn/device/arm/arm_util.h"
#include "krn/utils/data_type_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

// Copies the output's element count, bounded by what the input holds.
Status CopyShapeChange(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    if (inputs.empty() || outputs.empty()) {
        return Status();
    }
    char* src = GetBlobHandlePtr(inputs[0]->GetHandle());
    char* dst = GetBlobHandlePtr(outputs[0]->GetHandle());
    const int64_t count = std::min(DimsVectorUtils::CheckedCount(outputs[0]->GetBlobDesc().dims),
                                   DimsVectorUtils::CheckedCount(inputs[0]->GetBlobDesc().dims));
    const int element = DataTypeUtils::GetBytesSize(outputs[0]->GetBlobDesc().data_type);
    // Shared memory already holds the result, and memcpy must not be given overlapping ranges. The
    // positive checks also keep a negative count from turning into a huge size_t.
    if (src != dst && count > 0 && element > 0) {
        std::memcpy(dst, src, static_cast<size_t>(count) * element);
    }
    return Status();
}

}  // namespace

ArmSqueezeLayerAcc::~ArmSqueezeLayerAcc() = default;

Status ArmSqueezeLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return CopyShapeChange(inputs, outputs);
}

ArmUnsqueezeLayerAcc::~ArmUnsqueezeLayerAcc() = default;

Status ArmUnsqueezeLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    return CopyShapeChange(inputs, outputs);
}

REGISTER_ARM_ACC(ArmSqueezeLayerAcc, LAYER_SQUEEZE);
// Plain layout only: going from {3, 4} to {1, 3, 4} changes which dim is the channel, so packed
// data would need reordering, not a straight copy.
REGISTER_ARM_LAYOUT(LAYER_SQUEEZE, DATA_FORMAT_NCHW);
REGISTER_ARM_ACC(ArmUnsqueezeLayerAcc, LAYER_UNSQUEEZE);
REGISTER_ARM_LAYOUT(LAYER_UNSQUEEZE, DATA_FORMAT_NCHW);

bool ArmSqueezeLayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_INT32 || ArmLayerAcc::DataTypeSupported(data_type);
}

bool ArmUnsqueezeLayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_INT32 || ArmLayerAcc::DataTypeSupported(data_type);
}

}  // namespace krni
