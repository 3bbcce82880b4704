#include <algorithm>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/permute_layer_param.h"
#include "krn/layer/layer_creator.h"

namespace krni {

// Output axis i is input axis orders[i]. Axes the list leaves out are appended
// in increasing order, in the record, so later inferences start from them.
class PermuteLayer : public BaseLayer {
public:
    PermuteLayer() : BaseLayer(LAYER_PERMUTE) {}

    Status InferOutputShape(bool ignore_error) override {
        RETURN_ON_NEQ(CheckInputCount(1), KRN_OK);
        BaseLayer::InferOutputShape(ignore_error);
        auto* param = dynamic_cast<PermuteLayerParam*>(param_);
        if (!param) {
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        const DimsVector& input_dims = input_blobs_[0]->GetBlobDesc().dims;
        const int rank = static_cast<int>(input_dims.size());
        std::vector<int>& orders = param->orders;
        for (int axis = 0; axis < rank; ++axis) {
            if (std::find(orders.begin(), orders.end(), axis) == orders.end()) {
                orders.push_back(axis);
            }
        }
        // A list of the rank's length that holds every axis holds no other value.
        if (static_cast<int>(orders.size()) != rank) {
            if (!ignore_error) {
                LOGE("Permute param got wrong size.\n");
            }
            return Status(KRNERR_PARAM_ERR, "Permute param got wrong size");
        }
        DimsVector output_dims(rank);
        for (int i = 0; i < rank; ++i) {
            output_dims[i] = input_dims[orders[i]];
        }
        output_blobs_[0]->GetBlobDesc().dims = output_dims;
        return Status();
    }
};

REGISTER_LAYER(PermuteLayer, LAYER_PERMUTE);

}  // namespace krni
