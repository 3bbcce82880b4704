#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/unsqueeze_layer_param.h"
#include "krn/layer/layer_creator.h"

namespace krni {

// Inserts a dim of 1 at each of `axes`, in order, each counted in the list
// grown so far (a negative one from its end: -1 appends).
class UnsqueezeLayer : public BaseLayer {
public:
    UnsqueezeLayer() : BaseLayer(LAYER_UNSQUEEZE) {}

    // An axes input is a list, never read here; the values come from input 0.
    bool AcceptsEmptyInput(size_t index) const override { return index >= 1; }

    Status InferOutputDataType() override {
        Status status = BaseLayer::InferOutputDataType();
        SetOutputsAllocateInForwardForConstantInput();
        return status;
    }

    Status InferOutputShape(bool ignore_error) override {
        RETURN_ON_NEQ(CheckInputCount(1), KRN_OK);
        RETURN_ON_NEQ(BaseLayer::InferOutputShape(ignore_error), KRN_OK);
        auto* param = dynamic_cast<UnsqueezeLayerParam*>(param_);
        if (!param) {
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        DimsVector dims = input_blobs_[0]->GetBlobDesc().dims;
        for (int axis : param->axes) {
            const int size = static_cast<int>(dims.size());
            const long long position = axis < 0 ? static_cast<long long>(axis) + size + 1 : axis;
            if (position < 0 || position > size) {
                return Status(KRNERR_PARAM_ERR, "UnsqueezeLayer has invalid input axes");
            }
            dims.insert(dims.begin() + position, 1);
        }
        output_blobs_[0]->GetBlobDesc().dims = dims;
        return Status();
    }
};

REGISTER_LAYER(UnsqueezeLayer, LAYER_UNSQUEEZE);

}  // namespace krni
