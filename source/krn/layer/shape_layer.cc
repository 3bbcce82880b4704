#include "krn/core/macro.h"
#include "krn/layer/base_layer.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"

namespace krni {

// The dims of input 0 as an int32 tensor.
class ShapeLayer : public BaseLayer {
public:
    ShapeLayer() : BaseLayer(LAYER_SHAPE) {}
    ~ShapeLayer() override = default;

    // Only the dims are read: an empty input has dims too.
    bool AcceptsEmptyInput(size_t index) const override { return true; }

    // Output 0 is {rank of input 0}.
    Status InferOutputShape(bool ignore_error = false) override {
        BaseLayer::InferOutputShape(ignore_error);
        RETURN_ON_NEQ(CheckShapeBlobs(input_blobs_, output_blobs_), KRN_OK);
        output_blobs_[0]->GetBlobDesc().dims = {static_cast<int>(input_blobs_[0]->GetBlobDesc().dims.size())};
        return Status();
    }

    // Output 0 int32, known from the dims (MarkOutputsKnownFromDims).
    Status InferOutputDataType() override {
        BaseLayer::InferOutputDataType();
        if (!output_blobs_.empty() && output_blobs_[0]) {
            output_blobs_[0]->GetBlobDesc().data_type = DATA_TYPE_INT32;
        }
        MarkOutputsKnownFromDims(output_blobs_);
        return Status();
    }
};

REGISTER_LAYER(ShapeLayer, LAYER_SHAPE);

}  // namespace krni
