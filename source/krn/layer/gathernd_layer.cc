#include <string>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/gather_layer_param.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/layer/scatter_rule.h"

namespace krni {

// Data D (input 0) and indices I (input 1) of rank q, whose last extent m
// addresses the first m dims of D: the output is I[0..q-2] then D[m..]. Only
// single values are gathered (m the rank of D, no batch dims): anything else
// is refused with 0x1000 "GatherNDLayer <name>: <reason>".
class GatherNDLayer : public BaseLayer {
public:
    GatherNDLayer() : BaseLayer(LAYER_GATHERND) {}

    // An index outside the data fails the forward, whatever the output holds.
    bool FailsOnInputValues() const override { return true; }

    Status InferOutputShape(bool ignore_error) override {
        BaseLayer::InferOutputShape(ignore_error);
        const auto* param = dynamic_cast<GatherNDLayerParam*>(param_);
        if (!param) {
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        RETURN_ON_NEQ(CheckInputCount(2), KRN_OK);
        const DimsVector& data_dims = input_blobs_[0]->GetBlobDesc().dims;
        const DimsVector& indices_dims = input_blobs_[1]->GetBlobDesc().dims;
        if (indices_dims.empty() || indices_dims.back() < 0 ||
            indices_dims.back() > static_cast<int>(data_dims.size())) {
            return Status(KRNERR_PARAM_ERR, "GatherNDLayer has invalid indices dims");
        }
        // The one kernel gathers single values, each index addressing every
        // dim of the data, without batch dims.
        if (param->batch_dims != 0 || indices_dims.back() != static_cast<int>(data_dims.size())) {
            const std::string reason =
                param->batch_dims != 0
                    ? "batch_dims " + std::to_string(param->batch_dims) + " is not supported"
                    : "indices address " + std::to_string(indices_dims.back()) + " of " +
                          std::to_string(data_dims.size()) + " dims: gathering slices is not supported";
            return RefuseNamingLayer("GatherNDLayer", layer_name_, reason.c_str(), ignore_error);
        }
        // At the dims the instance runs at: no tuple addresses data of no
        // element, and tuples known before the forward address the data.
        std::string refusal;
        if (ComputedHere()) {
            refusal = EmptyIndexedAxisRefusal(ScatterIndexing::kTuples, data_dims, indices_dims, 0);
            if (refusal.empty()) {
                refusal = KnownIndexValuesRefusal(ConstantInput(1), ScatterIndexing::kTuples, data_dims, 0,
                                                  input_blobs_[1]->GetBlobDesc().name);
            }
        }
        if (!refusal.empty()) {
            return RefuseNamingLayer("GatherNDLayer", layer_name_, refusal.c_str(), ignore_error);
        }
        DimsVector output_dims(indices_dims.begin(), indices_dims.end() - 1);
        output_dims.insert(output_dims.end(), data_dims.begin() + indices_dims.back(), data_dims.end());
        output_blobs_[0]->GetBlobDesc().dims = output_dims;
        return Status();
    }
};

REGISTER_LAYER(GatherNDLayer, LAYER_GATHERND);

}  // namespace krni
