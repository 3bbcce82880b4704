#include "krn/interpreter/layer_param/pooling_layer_param.h"
#include "krn/layer/base_layer.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"

namespace krni {

// Region-of-interest pooling: inputs 0 regions (R, ...) and 1 features
// (N, C, ...). Shape inference only; no device runs it.
class RoiPoolingLayer : public BaseLayer {
public:
    RoiPoolingLayer() : BaseLayer(LAYER_ROIPOOLING) {}
    ~RoiPoolingLayer() override = default;

    // Every output gets (R, C, [pooled depth,] pooled height, pooled width),
    // the depth when input 0 has rank 5. 0x1000 "Error: param is nil" without
    // a RoiPoolingLayerParam; "RoiPoolingLayer has invalid inputs or outputs"
    // with fewer than two inputs, features of rank below 2 or too few
    // pooled_dims.
    Status InferOutputShape(bool ignore_error = false) override {
        BaseLayer::InferOutputShape(ignore_error);
        auto* param = dynamic_cast<RoiPoolingLayerParam*>(param_);
        if (!param) {
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        if (CheckShapeBlobs(input_blobs_, output_blobs_, 2) != KRN_OK) {
            return Status(KRNERR_PARAM_ERR, "RoiPoolingLayer has invalid inputs or outputs");
        }
        const DimsVector& regions = input_blobs_[0]->GetBlobDesc().dims;
        const DimsVector& features = input_blobs_[1]->GetBlobDesc().dims;
        const bool volumetric = regions.size() == 5;
        const size_t pooled_needed = volumetric ? 3 : 2;
        if (regions.empty() || features.size() < 2 || param->pooled_dims.size() < pooled_needed) {
            return Status(KRNERR_PARAM_ERR, "RoiPoolingLayer has invalid inputs or outputs");
        }
        DimsVector dims = {regions[0], features[1]};
        if (volumetric) {
            dims.push_back(param->pooled_dims[2]);
        }
        dims.push_back(param->pooled_dims[1]);
        dims.push_back(param->pooled_dims[0]);
        for (Blob* output : output_blobs_) {
            if (output) {
                output->GetBlobDesc().dims = dims;
            }
        }
        return Status();
    }
};

REGISTER_LAYER(RoiPoolingLayer, LAYER_ROIPOOLING);

}  // namespace krni
