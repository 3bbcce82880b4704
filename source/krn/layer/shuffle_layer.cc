#include <string>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/shuffle_layer_param.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"

namespace krni {

// Channel shuffle keeps the input's dims; the group count matters to the
// kernels only. Every kernel needs a positive group that divides the channels:
// a group that does not is refused here (0x1000), on every device, rather than
// by a kernel at Forward. A reverse shuffle's group is settled here, where the
// channel count is known, in the acc's record.
class ShuffleLayer : public BaseLayer {
public:
    ShuffleLayer() : BaseLayer(LAYER_SHUFFLE_CHANNEL) { derives_param_ = true; }

    Status InferOutputShape(bool ignore_error) override {
        RETURN_ON_NEQ(CheckInputCount(1), KRN_OK);
        BaseLayer::InferOutputShape(ignore_error);
        const DimsVector& dims = input_blobs_[0]->GetBlobDesc().dims;
        auto* param = RefreshDerivedParam<ShuffleLayerParam>();
        std::string refusal;
        if (!param) {
            refusal = "no shuffle parameters";
        } else if (dims.size() < 2) {
            refusal = "the input has no channel axis";
        } else if (param->reverse_group != 0) {
            const int reverse_group = param->reverse_group;
            if (reverse_group < 1 || dims[1] < 1 || dims[1] % reverse_group != 0) {
                refusal = "channels are no multiple of the reverse group " + std::to_string(reverse_group);
            } else {
                param->group = dims[1] / reverse_group;
            }
        } else if (param->group < 1 || dims[1] % param->group != 0) {
            refusal = "channels are no multiple of the group " + std::to_string(param->group);
        }
        if (!refusal.empty()) {
            return RefuseNamingLayer("ShuffleLayer", layer_name_, refusal.c_str(), ignore_error);
        }
        output_blobs_[0]->GetBlobDesc().dims = dims;
        return Status();
    }
};

REGISTER_LAYER(ShuffleLayer, LAYER_SHUFFLE_CHANNEL);

}  // namespace krni
