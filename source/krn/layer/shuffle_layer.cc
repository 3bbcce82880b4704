#include <string>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/shuffle_layer_param.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/spatial_layer_utils.h"

namespace krni {

// Channel shuffle keeps the input's dims. A reverse shuffle's group is settled
// here, where the channel count is known: 0x1000 when the channels are no
// positive multiple of it. The forward group must divide the channels of an
// input of at least two dims, which every device's kernel needs: 0x1000
// otherwise, when the instance is made or at the reshape that changes the
// channels, never by one device's Forward.
class ShuffleLayer : public BaseLayer {
public:
    ShuffleLayer() : BaseLayer(LAYER_SHUFFLE_CHANNEL) {}

    Status InferOutputShape(bool ignore_error) override {
        RETURN_ON_NEQ(CheckInputCount(1), KRN_OK);
        BaseLayer::InferOutputShape(ignore_error);
        const DimsVector& dims = input_blobs_[0]->GetBlobDesc().dims;
        auto* param = dynamic_cast<ShuffleLayerParam*>(param_);
        if (param && param->reverse_group != 0) {
            const int reverse_group = param->reverse_group;
            if (dims.size() < 2 || reverse_group < 1 || dims[1] < 1 || dims[1] % reverse_group != 0) {
                const std::string message = "ShuffleLayer " + layer_name_ +
                                            ": channels are no multiple of the reverse group " +
                                            std::to_string(reverse_group);
                if (!ignore_error) {
                    LOGE("Error: %s\n", message.c_str());
                }
                return Status(KRNERR_PARAM_ERR, message);
            }
            param->group = dims[1] / reverse_group;
        }
        if (param) {
            RETURN_ON_NEQ(CheckSpatialInput(input_blobs_, output_blobs_, 2, "ShuffleLayer", layer_name_, ignore_error),
                          KRN_OK);
            if (param->group < 1 || dims[1] % param->group != 0) {
                const std::string reason = "group " + std::to_string(param->group) + " does not divide " +
                                           std::to_string(dims[1]) + " channels";
                return RefuseSpatialInput("ShuffleLayer", layer_name_, reason.c_str(), ignore_error);
            }
        }
        output_blobs_[0]->GetBlobDesc().dims = dims;
        return Status();
    }
};

REGISTER_LAYER(ShuffleLayer, LAYER_SHUFFLE_CHANNEL);

}  // namespace krni
