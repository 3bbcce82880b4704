#include "krn/core/macro.h"
#include "krn/layer/layer_creator.h"

namespace krni {

// Every output is a copy of input 0, dims and (by the base rule) data type.
class SplitLayer : public BaseLayer {
public:
    SplitLayer() : BaseLayer(LAYER_SPLITING) {}

    bool WritesOutputs(size_t) const override { return true; }

    Status InferOutputShape(bool quiet) override {
        RETURN_ON_NEQ(CheckInputCount(1), KRN_OK);
        BaseLayer::InferOutputShape(quiet);
        for (Blob* output : output_blobs_) {
            output->GetBlobDesc().dims = input_blobs_[0]->GetBlobDesc().dims;
        }
        return Status();
    }
};

REGISTER_LAYER(SplitLayer, LAYER_SPLITING);

}  // namespace krni
