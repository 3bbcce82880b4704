/*
 * Interleaves the channels of each batch entry by copying whole planes, so the element type
 * matters only through its width. The checks come first, then the input is staged if both blobs
 * share memory, and the loops write each output plane once.
 */
#include "krn/device/cpu/acc/cpu_shuffle_layer_acc.h"

#include <cstring>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/shuffle_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

Status CpuShuffleLayerAcc::Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<ShuffleLayerParam*>(param_);
    if (!param || inputs.empty() || outputs.empty()) {
        LOGE("Error: ShuffleLayerParam is nil\n");
        return Status(KRNERR_MODEL_ERR, "Error: ShuffleLayerParam is nil");
    }
    const DimsVector& dims = inputs[0]->GetBlobDesc().dims;
    const int group        = param->group;
    const int bytes        = ElementBytes(inputs[0]);
    if (dims.size() < 2 || group < 1 || dims[1] % group != 0 || bytes == 0 || bytes != ElementBytes(outputs[0])) {
        LOGE("Error: CpuShuffleLayerAcc group %d does not divide the channels\n", group);
        return Status(KRNERR_PARAM_ERR, "Error: CpuShuffleLayerAcc group does not divide the channels");
    }
    RETURN_ON_NEQ(CheckSameCount("CpuShuffleLayerAcc", inputs[0], outputs[0]), KRN_OK);
    const int64_t channels = dims[1], q = channels / group;
    const size_t plane     = static_cast<size_t>(DimsVectorUtils::Count(dims, 2)) * bytes;
    // Planes land at other positions, so working in shared memory would overwrite planes still to
    // be read. The vector must live until the loops end, as `in` may point into it.
    std::vector<char> staged;
    const char* in         = StagedInput(inputs[0], outputs[0], &staged);
    char* out              = BlobData<char>(outputs[0]);
    for (int64_t n = 0; n < dims[0]; ++n) {
        for (int64_t a = 0; a < group; ++a) {
            for (int64_t b = 0; b < q; ++b) {
                // With 6 channels and group 2, q is 3: input channels 0 1 2 go to outputs 0 2 4
                // and 3 4 5 to 1 3 5, so the output reads 0 3 1 4 2 5.
                std::memcpy(out + (n * channels + b * group + a) * plane, in + (n * channels + a * q + b) * plane,
                            plane);
            }
        }
    }
    return Status();
}

REGISTER_CPU_ACC(CpuShuffleLayerAcc, LAYER_SHUFFLE_CHANNEL);

}  // namespace krni
