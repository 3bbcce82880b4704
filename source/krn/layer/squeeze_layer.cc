#include <algorithm>
#include <functional>
#include <vector>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/squeeze_layer_param.h"
#include "krn/layer/layer_creator.h"

namespace krni {

// Removes the dims of extent 1 that `axes` names, each counted against input
// 0's rank (negative: from its end); an empty list removes nothing.
class SqueezeLayer : public BaseLayer {
public:
    SqueezeLayer() : BaseLayer(LAYER_SQUEEZE) {}

    // An axes input is a list, never read here; the values come from input 0.
    bool AcceptsEmptyInput(size_t index) const override { return index >= 1; }

    Status InferOutputDataType() override {
        Status status = BaseLayer::InferOutputDataType();
        SetOutputsAllocateInForwardForConstantInput();
        return status;
    }

    Status InferOutputShape(bool quiet) override {
        RETURN_ON_NEQ(CheckInputCount(1), KRN_OK);
        RETURN_ON_NEQ(BaseLayer::InferOutputShape(quiet), KRN_OK);
        auto* param = dynamic_cast<SqueezeLayerParam*>(param_);
        if (!param) {
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        DimsVector dims = input_blobs_[0]->GetBlobDesc().dims;
        const int rank = static_cast<int>(dims.size());
        if (rank < 1) {
            return Status(KRNERR_PARAM_ERR, "SqueezeLayer has invalid input size");
        }
        std::vector<int> axes;
        for (int axis : param->axes) {
            const int normalised = axis < 0 ? axis + rank : axis;
            if (normalised < 0 || normalised >= rank || dims[normalised] != 1 ||
                std::find(axes.begin(), axes.end(), normalised) != axes.end()) {
                return Status(KRNERR_PARAM_ERR, "SqueezeLayer has invalid input axes");
            }
            axes.push_back(normalised);
        }
        // Highest first, so that each removal leaves the lower positions in place.
        std::sort(axes.begin(), axes.end(), std::greater<int>());
        for (int axis : axes) {
            dims.erase(dims.begin() + axis);
        }
        output_blobs_[0]->GetBlobDesc().dims = dims;
        return Status();
    }
};

REGISTER_LAYER(SqueezeLayer, LAYER_SQUEEZE);

}  // namespace krni
