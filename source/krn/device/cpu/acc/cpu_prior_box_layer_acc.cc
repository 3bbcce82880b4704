/*
 * Writes the prior boxes of a feature map, followed by a size-checked copy into the output.
 * Forward compares the size the record implies with the output before it calls GeneratePriorBox,
 * so a mismatched record fails before any box is computed.
 */
#include "krn/device/cpu/acc/cpu_prior_box_layer_acc.h"

#include <cstring>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/prior_box_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/prior_box_utils.h"

namespace krni {

Status CpuPriorBoxLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<PriorBoxLayerParam*>(param_);
    if (!param) {
        return Status(KRNERR_MODEL_ERR, "Error: PriorBoxLayerParam is empyt");
    }
    if (inputs.empty() || outputs.empty() || outputs[0]->GetBlobDesc().data_type != DATA_TYPE_FLOAT) {
        return Status(KRNERR_LAYER_ERR, "datatype not support");
    }
    // Boxes and variances of every position must fill output 0 exactly.
    const DimsVector& dims = inputs[0]->GetBlobDesc().dims;
    const bool paired      = param->max_sizes.empty() || param->max_sizes.size() == param->min_sizes.size();
    // The rank test guards dims[2] and dims[3]. Each prior takes 8 floats, 4 for the box and 4 for
    // its variances: 4 priors on a 10 x 10 map need 3200. Without a second input, the record
    // itself must give both image sides.
    if (!paired || dims.size() < 4 || dims[2] < 0 || dims[3] < 0 ||
        PriorsPerPosition(*param) * dims[2] * dims[3] * 8 != ElementCount(outputs[0]) ||
        (inputs.size() < 2 && (param->img_w == 0 || param->img_h == 0))) {
        return Status(KRNERR_PARAM_ERR, "PriorBox output does not match the record");
    }
    const std::vector<float> values = GeneratePriorBox(inputs, outputs, param);
    // Bounds the copy by the list actually generated, should its length differ from the count
    // computed above.
    if (static_cast<int64_t>(values.size()) > ElementCount(outputs[0])) {
        return Status(KRNERR_PARAM_ERR, "PriorBox output does not match the record");
    }
    std::memcpy(BlobData<float>(outputs[0]), values.data(), values.size() * sizeof(float));
    return Status();
}

// The prior-box registrar keeps its historical lower-case name.
static CpuTypeLayerAccRegister<TypeLayerAccCreator<CpuPriorBoxLayerAcc>> g_cpu_prior_box_layer_acc_register(
    LAYER_PRIOR_BOX);

}  // namespace krni
