#include "krn/core/macro.h"
#include "krn/layer/layer_creator.h"

namespace krni {

// Channel shuffle keeps the input's dims; the group count matters to the kernels only.
class ShuffleLayer : public BaseLayer {
public:
    ShuffleLayer() : BaseLayer(LAYER_SHUFFLE_CHANNEL) {}

    Status InferOutputShape(bool ignore_error) override {
        RETURN_ON_NEQ(CheckInputCount(1), KRN_OK);
        BaseLayer::InferOutputShape(ignore_error);
        output_blobs_[0]->GetBlobDesc().dims = input_blobs_[0]->GetBlobDesc().dims;
        return Status();
    }
};

REGISTER_LAYER(ShuffleLayer, LAYER_SHUFFLE_CHANNEL);

}  // namespace krni
