#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"

namespace krni {

// One int32 value, the element count of input 0, which the acceleration writes.
class SizeLayer : public BaseLayer {
public:
    SizeLayer() : BaseLayer(LAYER_SIZE) {}

    // Only the dims are read: an empty input has a count of 0.
    bool AcceptsEmptyInput(size_t index) const override { return true; }

    // Int32, known from the dims as a Shape's (MarkOutputsKnownFromDims).
    Status InferOutputDataType() override {
        BaseLayer::InferOutputDataType();
        for (Blob* output : output_blobs_) {
            output->GetBlobDesc().data_type = DATA_TYPE_INT32;
        }
        MarkOutputsKnownFromDims(output_blobs_);
        return Status();
    }

    Status InferOutputShape(bool quiet) override {
        BaseLayer::InferOutputShape(quiet);
        output_blobs_[0]->GetBlobDesc().dims = {1};
        return Status();
    }
};

REGISTER_LAYER(SizeLayer, LAYER_SIZE);

}  // namespace krni
