/*
 * Reorders channels one batch image at a time: unpack to plain channels, copy whole planes to
 * their new places, pack again. All checks come before the first write, and one temporary image is
 * reused for every batch.
 */
#include "krn/device/arm/acc/arm_shuffle_layer_acc.h"

#include <cstring>
#include <vector>

#include "krn/core/macro.h"
#include "krn/device/arm/arm_util.h"
#include "krn/interpreter/layer_param/shuffle_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

ArmShuffleLayerAcc::~ArmShuffleLayerAcc() = default;

Status ArmShuffleLayerAcc::DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {
    auto* param = dynamic_cast<ShuffleLayerParam*>(param_);
    if (!param) {
        LOGE("Error: param is nil\n");
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    const DimsVector& dims = inputs[0]->GetBlobDesc().dims;
    if (dims.size() < 2 || dims != outputs[0]->GetBlobDesc().dims) {
        LOGE("ArmShuffleLayerAcc has invalid group\n");
        return Status(KRNERR_PARAM_ERR, "ArmShuffleLayerAcc has invalid group");
    }
    const int channels = dims[1];
    const int group = param->group;
    // The group < 1 test must come first, as a group of 0 would divide by zero in the modulo.
    if (group < 1 || channels % group != 0) {
        LOGE("ArmShuffleLayerAcc has invalid group %d for %d channels\n", group, channels);
        return Status(KRNERR_PARAM_ERR, "ArmShuffleLayerAcc has invalid group");
    }
    const int batch = dims[0];
    // Sits before the data type check, so an empty batch succeeds for other types too.
    if (batch == 0) {
        return Status();
    }
    if (outputs[0]->GetBlobDesc().data_type != DATA_TYPE_FLOAT || inputs[0]->GetBlobDesc().data_type != DATA_TYPE_FLOAT) {
        LOGE("NO IMPLEMENT FOR int8/bfp16 shuffle, in todo list\n");
        return Status(KRNERR_LAYER_ERR, "NO IMPLEMENT FOR int8/bfp16 shuffle, in todo list");
    }
    const size_t plane = static_cast<size_t>(DimsVectorUtils::Count(dims, 2));
    // One packed image, with channels rounded up to four: 6 channels of 10 pixels take 80 floats.
    // The plain copy needs only 60, which is why it fits in the output image.
    const size_t image = (static_cast<size_t>(channels) + 3) / 4 * 4 * plane;
    const int per_group = channels / group;
    const float* in = BlobData<float>(inputs[0]);
    float* out = BlobData<float>(outputs[0]);
    std::vector<float> shuffled(static_cast<size_t>(channels) * plane);
    for (int n = 0; n < batch; ++n) {
        // The output image serves as scratch for the plain copy of the input.
        float* plain = out + n * image;
        UnpackC4(plain, in + n * image, plane, channels);
        for (int g = 0; g < group; ++g) {
            for (int j = 0; j < per_group; ++j) {
                // With 6 channels and group 2, per_group is 3. Input channel 3 has g = 1 and j =
                // 0, so it lands at 0 * 2 + 1 = 1, and the full output order is 0, 3, 1, 4, 2, 5.
                std::memcpy(shuffled.data() + (static_cast<size_t>(j) * group + g) * plane,
                            plain + (static_cast<size_t>(g) * per_group + j) * plane, plane * sizeof(float));
            }
        }
        // Overwrites the scratch copy, so it has to wait until every plane has been moved to
        // shuffled.
        PackC4(out + n * image, shuffled.data(), plane, channels);
    }
    return Status();
}

REGISTER_ARM_ACC(ArmShuffleLayerAcc, LAYER_SHUFFLE_CHANNEL);
REGISTER_ARM_LAYOUT(LAYER_SHUFFLE_CHANNEL, DATA_FORMAT_NC4HW4);

}  // namespace krni
