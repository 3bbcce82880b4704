/*
 * Reduces each pixel's first three channels to one guide value between 0 and 1. Init has the
 * resource converted to float and hands that copy to the base class, so the resource Forward reads
 * is the converted one. Forward checks buffer sizes and dims before touching data, then takes each
 * pixel through the colour matrix, the per-channel curves, the projection and the clamp.
 */
#include "krn/device/cpu/acc/cpu_hdrguide_layer_acc.h"

#include <cmath>

#include "krn/core/macro.h"
#include "krn/device/cpu/acc/cpu_acc_helpers.h"
#include "krn/device/cpu/acc/cpu_tensor_utils.h"
#include "krn/interpreter/layer_param/hdr_guide_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

Status CpuHdrGuideLayerAcc::Init(Context* context, LayerParam* param, LayerResource* resource,
                                 const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    RETURN_ON_NEQ(ConvertToFloatResource(LAYER_HDRGUIDE, resource, &float_resource_), KRN_OK);
    // The base class gets a plain pointer, so float_resource_ has to keep the copy alive as long
    // as this object uses it.
    return CpuLayerAcc::Init(context, param, float_resource_.get(), inputs, outputs);
}

Status CpuHdrGuideLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* resource = dynamic_cast<HdrGuideLayerResource*>(resource_);
    if (!resource || inputs.empty() || outputs.empty()) {
        return Status(KRNERR_MODEL_ERR, "Error: HdrGuideLayerResource is empty");
    }
    if (inputs[0]->GetBlobDesc().data_type != DATA_TYPE_FLOAT ||
        outputs[0]->GetBlobDesc().data_type != DATA_TYPE_FLOAT) {
        return UnsupportedDataType("CpuHdrGuideLayerAcc", outputs);
    }
    // Nine matrix values and three biases, four knots for each of three channels in shifts and
    // slopes, then three projection weights and one bias.
    if (FloatCount(resource->ccm_weight) < 9 || FloatCount(resource->ccm_bias) < 3 ||
        FloatCount(resource->shifts) < 12 || FloatCount(resource->slopes) < 12 ||
        FloatCount(resource->projection_weight) < 3 || FloatCount(resource->projection_bias) < 1) {
        return Status(KRNERR_PARAM_ERR, "Error: HdrGuideLayerResource holds too few values");
    }
    const DimsVector& dims = inputs[0]->GetBlobDesc().dims;
    if (dims.size() != 4 || dims[1] < 3 || ElementCount(inputs[0]) < 0 ||
        outputs[0]->GetBlobDesc().dims != DimsVector{dims[0], 1, dims[2], dims[3]}) {
        return Status(KRNERR_PARAM_ERR, "Error: CpuHdrGuideLayerAcc has invalid dims");
    }
    const float* m      = resource->ccm_weight.data<float>();
    const float* bias   = resource->ccm_bias.data<float>();
    const float* shift  = resource->shifts.data<float>();
    const float* slope  = resource->slopes.data<float>();
    const float* p      = resource->projection_weight.data<float>();
    const float p_bias  = resource->projection_bias.data<float>()[0];
    const int64_t plane = int64_t(dims[2]) * dims[3];
    const float* in     = BlobData<float>(inputs[0]);
    float* out          = BlobData<float>(outputs[0]);
    for (int64_t n = 0; n < dims[0]; ++n) {
        // Steps by the real channel count, so channels past the third are skipped rather than
        // mistaken for the next image.
        const float* image = in + n * dims[1] * plane;
        for (int64_t i = 0; i < plane; ++i) {
            const float r = image[i], g = image[plane + i], b = image[2 * plane + i];
            float s[3];
            for (int ch = 0; ch < 3; ++ch) {
                const float x = ((m[ch * 3] * r + m[ch * 3 + 1] * g) + m[ch * 3 + 2] * b) + bias[ch];
                float sum     = 0.0f;
                // Each knot adds its slope to the curve from its shift onwards. With shifts 0,
                // 0.25, 0.5, 0.75 and slopes 1, -0.5, 0, 0, x = 0.5 gives 0.5 - 0.125 = 0.375.
                // fmax returns the 0 when x is NaN.
                for (int t = 0; t < 4; ++t) sum += std::fmax(0.0f, x - shift[ch * 4 + t]) * slope[ch * 4 + t];
                s[ch] = sum;
            }
            const float guide = ((s[1] * p[1] + s[0] * p[0]) + s[2] * p[2]) + p_bias;
            // Both comparisons are false for NaN, so it is stored unchanged.
            out[n * plane + i] = guide < 0.0f ? 0.0f : (guide > 1.0f ? 1.0f : guide);
        }
    }
    return Status();
}

REGISTER_CPU_ACC(CpuHdrGuideLayerAcc, LAYER_HDRGUIDE);

}  // namespace krni
