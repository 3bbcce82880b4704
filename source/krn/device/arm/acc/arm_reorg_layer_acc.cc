/*
 * Rearranges data between channels and space by unpacking the packed input to NCHW, running the
 * naive reorg kernel there and packing the result. The dims are checked against the stride before
 * a buffer is allocated, since the kernel gets the dims of one side only.
 */
#include "krn/device/arm/acc/arm_reorg_layer_acc.h"

#include <cstdint>

#include "krn/core/macro.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/reorg_layer_param.h"
#include "krn/utils/naive_compute/naive_compute.h"

namespace krni {

ArmReorgLayerAcc::~ArmReorgLayerAcc() = default;

Status ArmReorgLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<ReorgLayerParam*>(param_);
    if (!param || inputs.empty() || outputs.empty()) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    // The reference kernel only logs other modes and writes nothing.
    if (param->mode != 0 && param->mode != 1) {
        return Status(KRNERR_PARAM_ERR, "Error: reorg mode is not supported");
    }
    const DataType data_type = inputs[0]->GetBlobDesc().data_type;
    // The kernel walks the tensor with more channels: its dims must fit the other's.
    const DimsVector& deep = param->forward ? inputs[0]->GetBlobDesc().dims : outputs[0]->GetBlobDesc().dims;
    const DimsVector& shallow = param->forward ? outputs[0]->GetBlobDesc().dims : inputs[0]->GetBlobDesc().dims;
    const int s = param->stride;
    // The area is 64-bit so that a large stride cannot overflow when squared. For stride 2, a deep
    // side of {1, 8, 3, 5} has area 4 and needs a shallow side of {1, 2, 6, 10}. The s < 1 test
    // comes before the modulo, which keeps a zero area from dividing.
    const int64_t area = int64_t(s) * s;
    if (deep.size() != 4 || s < 1 || deep[1] % area != 0 ||
        shallow != DimsVector{deep[0], static_cast<int>(deep[1] / area), static_cast<int>(deep[2] * int64_t(s)),
                              static_cast<int>(deep[3] * int64_t(s))}) {
        return Status(KRNERR_PARAM_ERR, "Error: reorg stride or dims are invalid");
    }
    // This must come before UnPackInputs, which fills the NCHW blobs the kernel then reads.
    RETURN_ON_NEQ(AllocConvertBuffer(inputs, outputs), KRN_OK);
    if (data_type != DATA_TYPE_FLOAT) {
        return Status(KRNERR_LAYER_ERR, "NO IMPLEMENT FOR int8/bfp16 shuffle, in todo list");
    }
    UnPackInputs<float>(inputs);
    const float* src = reinterpret_cast<const float*>(GetBlobHandlePtr(nchw_blob_in_[0]->GetHandle()));
    float* dst = reinterpret_cast<float*>(GetBlobHandlePtr(nchw_blob_out_[0]->GetHandle()));
    // The deep side's dims are passed in both directions, in width, height, channel, batch order.
    NaiveReorg(src, deep[3], deep[2], deep[1], deep[0], s, param->forward ? 1 : 0, param->mode, dst);
    PackOutputs<float>(outputs);
    return Status();
}

bool ArmReorgLayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_FLOAT;
}

REGISTER_ARM_ACC(ArmReorgLayerAcc, LAYER_REORG);
REGISTER_ARM_LAYOUT(LAYER_REORG, DATA_FORMAT_NC4HW4);

}  // namespace krni
