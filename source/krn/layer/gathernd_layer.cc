#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/gather_layer_param.h"
#include "krn/layer/layer_creator.h"

namespace krni {

// Data D (input 0) and indices I (input 1) of rank q, whose last extent m
// addresses the first m dims of D: the output is I[0..q-2] then D[m..].
class GatherNDLayer : public BaseLayer {
public:
    GatherNDLayer() : BaseLayer(LAYER_GATHERND) {}

    Status InferOutputShape(bool ignore_error) override {
        BaseLayer::InferOutputShape(ignore_error);
        if (!dynamic_cast<GatherNDLayerParam*>(param_)) {
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        RETURN_ON_NEQ(CheckInputCount(2), KRN_OK);
        const DimsVector& data_dims = input_blobs_[0]->GetBlobDesc().dims;
        const DimsVector& indices_dims = input_blobs_[1]->GetBlobDesc().dims;
        if (indices_dims.empty() || indices_dims.back() < 0 ||
            indices_dims.back() > static_cast<int>(data_dims.size())) {
            return Status(KRNERR_PARAM_ERR, "GatherNDLayer has invalid indices dims");
        }
        DimsVector output_dims(indices_dims.begin(), indices_dims.end() - 1);
        output_dims.insert(output_dims.end(), data_dims.begin() + indices_dims.back(), data_dims.end());
        output_blobs_[0]->GetBlobDesc().dims = output_dims;
        return Status();
    }
};

REGISTER_LAYER(GatherNDLayer, LAYER_GATHERND);

}  // namespace krni
