/*
 * Rearranges float NCHW data between depth and space by handing the work to NaiveReorg. Forward
 * settles which of the two tensors is the deeper one, proves that the other has exactly the
 * matching dims, and then passes the deeper tensor's sizes on.
 */
#include "krn/device/cpu/acc/cpu_reorg_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/cpu/acc/cpu_acc_helpers.h"
#include "krn/interpreter/layer_param/reorg_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/naive_compute/naive_compute.h"

namespace krni {

Status CpuReorgLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<ReorgLayerParam*>(param_);
    if (!param || inputs.empty() || outputs.empty()) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    if (param->mode != 0 && param->mode != 1) {
        return Status(KRNERR_PARAM_ERR, "Error: CpuReorgLayerAcc mode is not supported");
    }
    if (inputs[0]->GetBlobDesc().data_type != DATA_TYPE_FLOAT ||
        outputs[0]->GetBlobDesc().data_type != DATA_TYPE_FLOAT) {
        return UnsupportedDataType("CpuReorgLayerAcc", outputs);
    }
    // The kernel takes the sizes of the tensor with more channels.
    const DimsVector& deep    = param->forward ? inputs[0]->GetBlobDesc().dims : outputs[0]->GetBlobDesc().dims;
    // With `forward` set the input is the deeper tensor, otherwise the output is, so one dims
    // check below serves both directions.
    const DimsVector& shallow = param->forward ? outputs[0]->GetBlobDesc().dims : inputs[0]->GetBlobDesc().dims;
    const int s               = param->stride;
    const int64_t area        = int64_t(s) * s;
    // The test for s below 1 has to stand before the modulo, since a stride of 0 makes area 0.
    // With s = 2, deep dims {1, 8, 3, 5} need shallow dims {1, 2, 6, 10}.
    if (deep.size() != 4 || s < 1 || deep[1] % area != 0 ||
        shallow != DimsVector{deep[0], static_cast<int>(deep[1] / area), static_cast<int>(deep[2] * int64_t(s)),
                              static_cast<int>(deep[3] * int64_t(s))}) {
        return Status(KRNERR_PARAM_ERR, "Error: CpuReorgLayerAcc has invalid stride or dims");
    }
    std::vector<char> staged;
    // The returned pointer may lead into `staged`, so that buffer has to live until NaiveReorg is
    // done.
    const float* in = reinterpret_cast<const float*>(StagedInput(inputs[0], outputs[0], &staged));
    NaiveReorg(in, deep[3], deep[2], deep[1], deep[0], s, param->forward ? 1 : 0,
               param->mode, BlobData<float>(outputs[0]));
    return Status();
}

REGISTER_CPU_ACC(CpuReorgLayerAcc, LAYER_REORG);

}  // namespace krni
