/*
 * Inverts a run of 2 x 2 float matrices with the closed formula, one after another. DoForward
 * refuses unsuitable rank, matrix size and data type in that order, then treats all leading axes
 * as one flat batch.
 */
#include "krn/device/arm/acc/arm_inverse_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/arm/arm_util.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

ArmInverseLayerAcc::~ArmInverseLayerAcc() = default;

Status ArmInverseLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // The rank test has to come first: rank is unsigned, so rank - 2 below would wrap for fewer
    // than two dims.
    if (inputs.empty() || outputs.empty() || inputs[0]->GetBlobDesc().dims.size() < 2) {
        return Status(KRNERR_PARAM_ERR, "ArmInverseLayerAcc only support input dims >= 2");
    }
    const DimsVector& dims = inputs[0]->GetBlobDesc().dims;
    const size_t rank = dims.size();
    if (dims[rank - 1] != 2 || dims[rank - 2] != 2) {
        LOGE("ArmInverseLayerAcc now only support inverse of matrix batchx2x2");
        return Status(KRNERR_NOT_IMPLEMENTED, "ArmInverseLayerAcc now only support inverse of matrix batchx2x2\n");
    }
    if (inputs[0]->GetBlobDesc().data_type != DATA_TYPE_FLOAT) {
        LOGE("ArmInverseLayerAcc now only support float data type");
        return Status(KRNERR_NOT_IMPLEMENTED, "ArmInverseLayerAcc now only support float data type\n");
    }
    // Dims 5, 3, 2, 2 give 15 matrices.
    const int batch = DimsVectorUtils::Count(dims, 0, static_cast<int>(rank) - 2);
    const float* src = reinterpret_cast<const float*>(GetBlobHandlePtr(inputs[0]->GetHandle()));
    float* dst = reinterpret_cast<float*>(GetBlobHandlePtr(outputs[0]->GetHandle()));
    for (int i = 0; i < batch; ++i, src += 4, dst += 4) {
        // All four values are read before any is written, so a matrix may be overwritten by its
        // own inverse.
        const float a = src[0], b = src[1], c = src[2], d = src[3];
        // For 4, 7, 2, 6 the determinant is 24 - 14 = 10, so r is 0.1 and the result is 0.6, -0.7,
        // -0.2, 0.4.
        const float r = 1.0f / (a * d - b * c);
        dst[0] = d * r;
        dst[1] = -b * r;
        dst[2] = -c * r;
        dst[3] = a * r;
    }
    return Status();
}

bool ArmInverseLayerAcc::DataTypeSupported(DataType data_type) {
    return data_type == DATA_TYPE_FLOAT;
}

REGISTER_ARM_ACC(ArmInverseLayerAcc, LAYER_INVERSE);
// Plain NCHW keeps the four values of a matrix adjacent, which the steps of 4 in DoForward depend
// on.
REGISTER_ARM_LAYOUT(LAYER_INVERSE, DATA_FORMAT_NCHW);

}  // namespace krni
