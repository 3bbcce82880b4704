/*
 * Rearranges groups of r * r channels into r times larger height and width on float data. Forward
 * checks types and shapes, stages the input, then copies one input plane at a time, spreading its
 * pixels over the output with a step of r in both directions.
 */
#include "krn/device/cpu/acc/cpu_pixel_shuffle_layer_acc.h"

#include "krn/core/macro.h"
#include "krn/device/cpu/acc/cpu_acc_helpers.h"
#include "krn/interpreter/layer_param/pixel_shuffle_layer_param.h"
#include "krn/utils/blob_data_utils.h"

namespace krni {

Status CpuPixelShuffleLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<PixelShuffleLayerParam*>(param_);
    if (!param || inputs.empty() || outputs.empty()) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    if (inputs[0]->GetBlobDesc().data_type != DATA_TYPE_FLOAT ||
        outputs[0]->GetBlobDesc().data_type != DATA_TYPE_FLOAT) {
        return UnsupportedDataType("CpuPixelShuffleLayerAcc", outputs);
    }
    const DimsVector& dims = inputs[0]->GetBlobDesc().dims;
    const int r            = param->upscale_factor;
    // The rank is tested before dims[1] is read and r before it divides. The 64-bit product keeps
    // r * r from overflowing. With r = 2, input (1, 8, 3, 5) needs output (1, 2, 6, 10).
    if (dims.size() != 4 || r < 1 || dims[1] % (int64_t(r) * r) != 0 ||
        outputs[0]->GetBlobDesc().dims !=
            DimsVector{dims[0], static_cast<int>(dims[1] / (int64_t(r) * r)), dims[2] * r, dims[3] * r}) {
        return Status(KRNERR_PARAM_ERR, "Error: CpuPixelShuffleLayerAcc has invalid upscale_factor");
    }
    const int64_t n = dims[0], h = dims[2], w = dims[3], c_out = dims[1] / (int64_t(r) * r);
    std::vector<char> staged;
    const float* in = reinterpret_cast<const float*>(StagedInput(inputs[0], outputs[0], &staged));
    float* out      = BlobData<float>(outputs[0]);
    for (int64_t b = 0; b < n; ++b)
        for (int64_t c = 0; c < c_out; ++c)
            for (int i = 0; i < r; ++i)
                for (int j = 0; j < r; ++j) {
                    // With r = 2 and c_out = 2, b = 0, c = 1, i = 1, j = 0 select input channel 1
                    // * 4 + 2 + 0 = 6.
                    const float* plane = in + ((b * c_out + c) * r * r + i * r + j) * h * w;
                    float* target      = out + (b * c_out + c) * h * r * w * r;
                    // Continuing with w = 5: y = 1, x = 2 reads plane[7] and writes row 3, column
                    // 4, which is target[34].
                    for (int64_t y = 0; y < h; ++y)
                        for (int64_t x = 0; x < w; ++x) target[(y * r + i) * w * r + x * r + j] = plane[y * w + x];
                }
    return Status();
}

REGISTER_CPU_ACC(CpuPixelShuffleLayerAcc, LAYER_PIXEL_SHUFFLE);

}  // namespace krni
