#include <string>

#include "krn/interpreter/layer_param/roi_align_layer_param.h"
#include "krn/layer/base_layer.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/layer/spatial_layer_utils.h"
#include "krn/utils/dims_vector_utils.h"
#include "krn/utils/string_format.h"

namespace krni {

// Pools each region of interest to a fixed size: inputs 0 features
// (N, C, H, W), 1 regions (R, 4), 2 the image of each region (R).
class RoiAlignLayer : public BaseLayer {
public:
    RoiAlignLayer() : BaseLayer(LAYER_ROIALIGN) {}
    ~RoiAlignLayer() override = default;

    // Output 0 (R, C, output_height, output_width). 0x1000 "Error: param is
    // nil" without a RoiAlignLayerParam; "RoiAlignLayer has invalid inputs or
    // outputs" with fewer than three inputs or features of rank below 2;
    // "RoiAlignLayer <name>: <reason>" for what no device pools (Refusal).
    Status InferOutputShape(bool ignore_error = false) override {
        BaseLayer::InferOutputShape(ignore_error);
        auto* param = dynamic_cast<RoiAlignLayerParam*>(param_);
        if (!param) {
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        if (CheckShapeBlobs(input_blobs_, output_blobs_, 3) != KRN_OK ||
            input_blobs_[0]->GetBlobDesc().dims.size() < 2 || input_blobs_[1]->GetBlobDesc().dims.empty()) {
            return Status(KRNERR_PARAM_ERR, "RoiAlignLayer has invalid inputs or outputs");
        }
        const std::string reason = Refusal(*param);
        if (!reason.empty()) {
            return RefuseNamingLayer("RoiAlignLayer", layer_name_, reason.c_str(), ignore_error);
        }
        output_blobs_[0]->GetBlobDesc().dims = {input_blobs_[1]->GetBlobDesc().dims[0],
                                                input_blobs_[0]->GetBlobDesc().dims[1], param->output_height,
                                                param->output_width};
        return Status();
    }

private:
    // The reason no device pools by the record and inputs, or "": features
    // other than 4-D, regions other than (R, 4), an output below 1 x 1, or
    // fewer image indices than regions.
    std::string Refusal(const RoiAlignLayerParam& param) const {
        const DimsVector& features = input_blobs_[0]->GetBlobDesc().dims;
        const DimsVector& regions = input_blobs_[1]->GetBlobDesc().dims;
        const DimsVector& images = input_blobs_[2]->GetBlobDesc().dims;
        if (features.size() != 4) {
            return "features of dims " + DimsToString(features) + " are not supported: they are (N, C, H, W)";
        }
        if (regions.size() != 2 || regions[1] < 4) {
            return "regions of dims " + DimsToString(regions) + " are not supported: they are (R, 4)";
        }
        if (param.output_height < 1 || param.output_width < 1) {
            return "an output of " + std::to_string(param.output_height) + " x " + std::to_string(param.output_width) +
                   " is not supported: it is at least 1 x 1";
        }
        if (DimsVectorUtils::CheckedCount(images) < regions[0]) {
            return "image indices of dims " + DimsToString(images) + " do not give one per region of " +
                   std::to_string(regions[0]);
        }
        return "";
    }
};

REGISTER_LAYER(RoiAlignLayer, LAYER_ROIALIGN);

}  // namespace krni
