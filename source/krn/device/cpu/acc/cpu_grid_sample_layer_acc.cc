/*
 * Resamples a float image at grid points by blending the four pixels around each point. Reshape
 * puts the record and the input shapes through the shared refusal rule, and Forward then computes
 * one fixed kind of sampling without looking at the record again, so it depends on that check
 * having passed. For each output position Forward maps the grid pair to pixel coordinates, finds
 * the corners and weights once, and applies them to the channels in turn.
 */
#include "krn/device/cpu/acc/cpu_grid_sample_layer_acc.h"

#include <cmath>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/grid_sample_layer_param.h"
#include "krn/layer/grid_sample_rule.h"
#include "krn/utils/blob_data_utils.h"

namespace krni {

Status CpuGridSampleLayerAcc::Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<GridSampleLayerParam*>(param_);
    if (!param || inputs.size() < 2) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    // The layer's shape step refuses such a record or input first.
    const std::string refusal = GridSampleRefusal(*param, inputs[0]->GetBlobDesc().dims, inputs[1]->GetBlobDesc().dims);
    if (!refusal.empty()) {
        LOGE("Error: CPU GridSample: %s\n", refusal.c_str());
        return Status(KRNERR_PARAM_ERR, "CPU GridSample: " + refusal);
    }
    return Status();
}

Status CpuGridSampleLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    // The rank is settled first because the fit test below indexes four output dims.
    if (outputs.empty() || outputs[0]->GetBlobDesc().dims.size() != 4) {
        return Status(KRNERR_PARAM_ERR, "CpuGridSampleLayerAcc only support 4D sampler");
    }
    if (inputs.size() < 2 || inputs[0]->GetBlobDesc().data_type != DATA_TYPE_FLOAT ||
        inputs[1]->GetBlobDesc().data_type != DATA_TYPE_FLOAT ||
        outputs[0]->GetBlobDesc().data_type != DATA_TYPE_FLOAT) {
        return Status(KRNERR_PARAM_ERR, "CpuGridSampleLayerAcc now only support float data");
    }
    const DimsVector& in_dims   = inputs[0]->GetBlobDesc().dims;
    const DimsVector& grid_dims = inputs[1]->GetBlobDesc().dims;
    const DimsVector& out_dims  = outputs[0]->GetBlobDesc().dims;
    // The image supplies N and C and the grid supplies N, Ho and Wo; the image's own height and
    // width are free, but an image without elements is refused.
    if (in_dims.size() != 4 || grid_dims.size() != 4 || in_dims[0] != out_dims[0] || in_dims[1] != out_dims[1] ||
        grid_dims[0] != out_dims[0] || grid_dims[1] != out_dims[2] || grid_dims[2] != out_dims[3] ||
        grid_dims[3] != 2 || BlobElementCount(inputs[0]) == 0) {
        LOGE("Error: grid sample inputs do not fit the output\n");
        return Status(KRNERR_PARAM_ERR, "Error: grid sample inputs do not fit the output");
    }
    const int batch = in_dims[0], channels = in_dims[1], h = in_dims[2], w = in_dims[3];
    const int oh_count = out_dims[2], ow_count = out_dims[3];
    const long plane = static_cast<long>(h) * w, out_plane = static_cast<long>(oh_count) * ow_count;
    const float* image = BlobData<float>(inputs[0]);
    const float* grid  = BlobData<float>(inputs[1]);
    float* output      = BlobData<float>(outputs[0]);
    for (int n = 0; n < batch; ++n) {
        for (int oh = 0; oh < oh_count; ++oh) {
            for (int ow = 0; ow < ow_count; ++ow) {
                const float* uv = grid + ((static_cast<long>(n) * oh_count + oh) * ow_count + ow) * 2;
                // Maps -1 .. 1 to the outer edges of the border pixels, not to their centres. With
                // w = 4, -1 gives -0.5, 0 gives 1.5 and 1 gives 3.5.
                const float ix  = (uv[0] + 1) * w * 0.5f - 0.5f;
                const float iy  = (uv[1] + 1) * h * 0.5f - 0.5f;
                // Points at channel 0 of this position; the other channels follow at steps of
                // out_plane.
                float* out      = output + static_cast<long>(n) * channels * out_plane + oh * ow_count + ow;
                // A point a pixel or more outside (or not a number) reaches no
                // corner; testing first keeps the floors within int.
                if (!(ix > -1.0f && ix < w && iy > -1.0f && iy < h)) {
                    for (int c = 0; c < channels; ++c) out[c * out_plane] = 0.0f;
                    continue;
                }
                // The range test leaves x0 in -1 .. w - 1 and x1 in 0 .. w, which is why only x0
                // >= 0 and x1 < w are tested below; the same holds for y.
                const int x0 = static_cast<int>(std::floor(ix)), y0 = static_cast<int>(std::floor(iy));
                const int x1 = x0 + 1, y1 = y0 + 1;
                // Each weight is the area of the opposite rectangle and the four add up to 1. At
                // ix = 1.25, iy = 0.5 they are nw 0.375, ne 0.125, sw 0.375, se 0.125.
                const float nw = (y1 - iy) * (x1 - ix), ne = (y1 - iy) * (ix - x0);
                const float sw = (iy - y0) * (x1 - ix), se = (iy - y0) * (ix - x0);
                const bool x0_in = x0 >= 0, x1_in = x1 < w, y0_in = y0 >= 0, y1_in = y1 < h;
                const float* in = image + static_cast<long>(n) * channels * plane;
                for (int c = 0; c < channels; ++c, in += plane) {
                    // A corner outside the image is not read and its weight is not shared among
                    // the others, so values fade towards 0 at the border.
                    const float a = y0_in && x0_in ? in[static_cast<long>(y0) * w + x0] * nw : 0.0f;
                    const float b = y0_in && x1_in ? in[static_cast<long>(y0) * w + x1] * ne : 0.0f;
                    const float d = y1_in && x0_in ? in[static_cast<long>(y1) * w + x0] * sw : 0.0f;
                    const float e = y1_in && x1_in ? in[static_cast<long>(y1) * w + x1] * se : 0.0f;
                    // The grouping fixes the float rounding, and adding 0.0f turns a negative zero
                    // into a positive one.
                    out[c * out_plane] = e + (d + (b + (a + 0.0f)));
                }
            }
        }
    }
    return Status();
}

REGISTER_CPU_ACC(CpuGridSampleLayerAcc, LAYER_GRIDSAMPLE);

}  // namespace krni
