#include <cstdint>
#include <string>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/pad_layer_param.h"
#include "krn/layer/layer_constant_utils.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/pad_rule.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/utils/data_type_utils.h"

namespace krni {

// Pads the leading dims: `pads` holds the n begin amounts, then the n end
// amounts, outermost dim first; dims from n on are copied. The amounts may
// come from a constant input 1. A record no device pads by (PadV2Refusal) is
// refused with 0x1000 "PadV2Layer <name>: <reason>".
class PadV2Layer : public BaseLayer {
public:
    PadV2Layer() : BaseLayer(LAYER_PADV2) {}

    // The pads (input 1).
    std::vector<size_t> RecordValueInputs(size_t) const override { return {1}; }
    std::vector<DataType> RecordValueTypes(size_t) const override { return IntegerValueTypes(); }

    // The pads input is a list; the values come from input 0.
    bool AcceptsEmptyInput(size_t index) const override { return index >= 1; }

    Status InferOutputShape(bool ignore_error) override {
        RETURN_ON_NEQ(CheckInputCount(1), KRN_OK);
        RETURN_ON_NEQ(BaseLayer::InferOutputShape(ignore_error), KRN_OK);
        auto* param = dynamic_cast<PadLayerParam*>(param_);
        if (!param) {
            if (!ignore_error) {
                LOGE("Error: layer param is nil\n");
            }
            return Status(KRNERR_PARAM_ERR, "Error: layer param is nil");
        }
        DimsVector dims = input_blobs_[0]->GetBlobDesc().dims;
        const size_t count = param->pads.size() / 2;
        // More amounts than dims would pair begins with the wrong ends.
        if (count > dims.size()) {
            return Status(KRNERR_PARAM_ERR, "PadV2Layer has invalid pads");
        }
        for (size_t i = 0; i < count; ++i) {
            const int64_t extent =
                static_cast<int64_t>(dims[i]) + param->pads[i] + static_cast<int64_t>(param->pads[count + i]);
            dims[i] = DataTypeUtils::SaturateCast(extent);
        }
        // What no device pads is refused here, once for every device, rather
        // than by every Forward.
        const std::string refusal = PadV2Refusal(*param, input_blobs_[0]->GetBlobDesc().dims);
        if (!refusal.empty()) {
            return RefuseNamingLayer("PadV2Layer", layer_name_, refusal.c_str(), ignore_error);
        }
        output_blobs_[0]->GetBlobDesc().dims = dims;
        return Status();
    }

    Status FillLayerParamWithConstantResource() override {
        auto* param = dynamic_cast<PadLayerParam*>(param_);
        if (!param) {
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        if (input_blobs_.size() >= 2) {
            // Init refuses pads of a type it does not read (RecordValueTypes).
            RawBuffer* pads = FindConstant(input_blobs_[1]->GetBlobDesc().name);
            if (pads && !ReadConstantInts(*pads, param->pads)) {
                return Status(KRNERR_PARAM_ERR, "PadV2Layer has invalid pads data type");
            }
        }
        return Status();
    }
};

REGISTER_LAYER(PadV2Layer, LAYER_PADV2);

}  // namespace krni
