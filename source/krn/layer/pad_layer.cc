#include <climits>
#include <cstdint>
#include <string>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/pad_layer_param.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/pad_rule.h"
#include "krn/layer/layer_input_utils.h"

namespace krni {

// Pads width, height and channels of a 4-D tensor by `pads` = [w_begin,
// w_end, h_begin, h_end, c_begin, c_end]; the batch is never padded. A record
// no device pads by (PadRefusal) is refused with 0x1000 "PadLayer <name>:
// <reason>".
class PadLayer : public BaseLayer {
public:
    PadLayer() : BaseLayer(LAYER_PAD) {}

    // A constant pad of no element is the pad value everywhere; reflecting or
    // repeating edges needs the input's values.
    bool AcceptsEmptyInput(size_t index) const override {
        const auto* param = dynamic_cast<const PadLayerParam*>(param_);
        return param && param->pad_type == 0;
    }

    Status InferOutputShape(bool quiet) override {
        RETURN_ON_NEQ(CheckInputCount(1), KRN_OK);
        BaseLayer::InferOutputShape(quiet);
        auto* param = dynamic_cast<PadLayerParam*>(param_);
        if (!param) {
            if (!quiet) {
                LOGE("Error: layer param is nil\n");
            }
            return Status(KRNERR_PARAM_ERR, "Error: layer param is nil");
        }
        DimsVector dims = input_blobs_[0]->GetBlobDesc().dims;
        if (param->pads.size() < 6 || dims.size() < 4) {
            return InvalidPads(quiet);
        }
        // Absent amounts are stored as the most negative int: extents are
        // formed in 64 bits and must land in [0, INT_MAX].
        const std::vector<int>& pads = param->pads;
        for (int dim = 3, pad = 0; dim >= 1; --dim, pad += 2) {
            const int64_t extent = static_cast<int64_t>(dims[dim]) + pads[pad] + static_cast<int64_t>(pads[pad + 1]);
            if (extent < 0 || extent > INT_MAX) {
                return InvalidPads(quiet);
            }
            dims[dim] = static_cast<int>(extent);
        }
        // What no device pads is refused here, once for every device, rather
        // than by every Forward.
        const std::string refusal = PadRefusal(*param, input_blobs_[0]->GetBlobDesc().dims);
        if (!refusal.empty()) {
            return RefuseNamingLayer("PadLayer", layer_name_, refusal.c_str(), quiet);
        }
        output_blobs_[0]->GetBlobDesc().dims = dims;
        return Status();
    }

private:
    static Status InvalidPads(bool quiet) {
        if (!quiet) {
            LOGE("Error: PadLayer has invalid pads\n");
        }
        return Status(KRNERR_PARAM_ERR, "Error: PadLayer has invalid pads");
    }
};

REGISTER_LAYER(PadLayer, LAYER_PAD);

}  // namespace krni
