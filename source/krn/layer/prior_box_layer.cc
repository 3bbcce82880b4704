#include <climits>
#include <cstdint>

#include "krn/interpreter/layer_param/prior_box_layer_param.h"
#include "krn/layer/base_layer.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/utils/prior_box_utils.h"

namespace krni {

// SSD prior boxes of a feature map (input 0, N x C x H x W): output 0 is
// (1, 2, P x H x W x 4, 1), the boxes then their variances, with P the boxes
// the generator makes per position.
class PriorBoxLayer : public BaseLayer {
public:
    PriorBoxLayer() : BaseLayer(LAYER_PRIOR_BOX) {}
    ~PriorBoxLayer() override = default;

    // 0x1000 "Error: param is nil" without a PriorBoxLayerParam; "PriorBoxLayer
    // has invalid max_sizes" when max_sizes is neither empty nor paired with
    // min_sizes; "PriorBoxLayer has invalid inputs or outputs" for an input of
    // rank below 4 or a size past INT_MAX; "PriorBoxLayer <name>: no image
    // size: ..." when img_w or img_h is 0 and no image input of 4 dims is
    // given (input 1).
    Status InferOutputShape(bool ignore_error = false) override {
        BaseLayer::InferOutputShape(ignore_error);
        auto* param = dynamic_cast<PriorBoxLayerParam*>(param_);
        if (!param) {
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        if (!param->max_sizes.empty() && param->max_sizes.size() != param->min_sizes.size()) {
            return Status(KRNERR_PARAM_ERR, "PriorBoxLayer has invalid max_sizes");
        }
        if (input_blobs_.empty() || !input_blobs_[0] || input_blobs_[0]->GetBlobDesc().dims.size() < 4 ||
            output_blobs_.empty() || !output_blobs_[0]) {
            return Status(KRNERR_PARAM_ERR, "PriorBoxLayer has invalid inputs or outputs");
        }
        const DimsVector& dims = input_blobs_[0]->GetBlobDesc().dims;
        const int64_t height = dims[2];
        const int64_t width = dims[3];
        const int64_t priors = PriorsPerPosition(*param);
        // Each factor is below 2^31, so a product past INT_MAX is caught before
        // the next one can overflow.
        int64_t values = 4;
        for (int64_t factor : {priors, height, width}) {
            values *= factor;
            if (values < 0 || values > INT_MAX) {
                return Status(KRNERR_PARAM_ERR, "PriorBoxLayer has invalid inputs or outputs");
            }
        }
        // The image size is the record's or an image input's: without either,
        // no device has a size to place the boxes by.
        if ((param->img_w == 0 || param->img_h == 0) &&
            (input_blobs_.size() < 2 || !input_blobs_[1] || input_blobs_[1]->GetBlobDesc().dims.size() < 4)) {
            return RefuseNamingLayer("PriorBoxLayer", layer_name_,
                                      "no image size: the record gives none and no image input of 4 dims follows "
                                      "the feature map",
                                      ignore_error);
        }
        output_blobs_[0]->GetBlobDesc().dims = {1, 2, static_cast<int>(values), 1};
        return Status();
    }
};

REGISTER_LAYER(PriorBoxLayer, LAYER_PRIOR_BOX);

}  // namespace krni
