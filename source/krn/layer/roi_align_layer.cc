#include "krn/interpreter/layer_param/roi_align_layer_param.h"
#include "krn/layer/base_layer.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"

namespace krni {

// Pools each region of interest to a fixed size: inputs 0 features
// (N, C, H, W), 1 regions (R, 4), 2 the image of each region (R).
class RoiAlignLayer : public BaseLayer {
public:
    RoiAlignLayer() : BaseLayer(LAYER_ROIALIGN) {}
    ~RoiAlignLayer() override = default;

    // Output 0 (R, C, output_height, output_width). 0x1000 "Error: param is
    // nil" without a RoiAlignLayerParam; "RoiAlignLayer has invalid inputs or
    // outputs" with fewer than three inputs or features of rank below 2.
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
        output_blobs_[0]->GetBlobDesc().dims = {input_blobs_[1]->GetBlobDesc().dims[0],
                                                input_blobs_[0]->GetBlobDesc().dims[1], param->output_height,
                                                param->output_width};
        return Status();
    }
};

REGISTER_LAYER(RoiAlignLayer, LAYER_ROIALIGN);

}  // namespace krni
