/*
 * Inverts 2 x 2 matrices in closed form: swap the diagonal, negate the other two elements and
 * divide by the determinant. Forward checks shape and type, then treats the leading dims as one
 * flat run of matrices.
 */
#include "krn/device/cpu/acc/cpu_inverse_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/cpu/acc/cpu_acc_helpers.h"
#include "krn/utils/blob_data_utils.h"

namespace krni {

Status CpuInverseLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // The rank test comes first because the next check indexes the last two dims.
    if (inputs.empty() || outputs.empty() || inputs[0]->GetBlobDesc().dims.size() < 2) {
        return Status(KRNERR_PARAM_ERR, "CpuInverseLayerAcc has invalid input dims");
    }
    const DimsVector& dims = inputs[0]->GetBlobDesc().dims;
    if (dims[dims.size() - 1] != 2 || dims[dims.size() - 2] != 2) {
        return Status(KRNERR_PARAM_ERR, "CpuInverseLayerAcc now only support inverse of matrix batchx2x2");
    }
    if (!FloatInOut(inputs, outputs)) {
        return UnsupportedDataType("CpuInverseLayerAcc", outputs);
    }
    const int64_t count = ElementCount(inputs[0]) / 4;
    const float* in     = BlobData<float>(inputs[0]);
    float* out          = BlobData<float>(outputs[0]);
    for (int64_t i = 0; i < count; ++i) {
        // All four elements are copied before the first write, so a matrix may be overwritten by
        // its own inverse.
        const float a = in[4 * i], b = in[4 * i + 1], c = in[4 * i + 2], d = in[4 * i + 3];
        // For {4, 7, 2, 6} the determinant is 24 - 14 = 10, f is 0.1 and the result is {0.6, -0.7,
        // -0.2, 0.4}.
        const float f  = 1.0f / (a * d - b * c);
        out[4 * i]     = d * f;
        out[4 * i + 1] = -b * f;
        out[4 * i + 2] = -c * f;
        out[4 * i + 3] = f * a;
    }
    return Status();
}

REGISTER_CPU_ACC(CpuInverseLayerAcc, LAYER_INVERSE);

}  // namespace krni
