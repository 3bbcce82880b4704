#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/layer_norm_layer_param.h"
#include "krn/layer/base_layer.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

// Normalises each sample over its trailing `reduce_dims_size` dims; input 1
// (scale) and input 2 (bias) must have exactly those dims.
class LayerNormLayer : public BaseLayer {
public:
    LayerNormLayer() : BaseLayer(LAYER_LAYER_NORM) {}
    ~LayerNormLayer() override = default;

    // 0x1000 without a LayerNormLayerParam, without scale or bias inputs, or
    // when their dims do not match each other or the trailing input dims.
    Status InferOutputShape(bool ignore_error = false) override {
        BaseLayer::InferOutputShape(ignore_error);
        auto* param = dynamic_cast<LayerNormLayerParam*>(param_);
        if (!param) {
            return Status(KRNERR_PARAM_ERR, "LayerNormLayerParam is nil");
        }
        if (input_blobs_.size() < 3) {
            return Status(KRNERR_PARAM_ERR, "LayerNormLayer has no input blob of scale or bias");
        }
        RETURN_ON_NEQ(CheckShapeBlobs(input_blobs_, output_blobs_, 3), KRN_OK);
        const DimsVector& x = input_blobs_[0]->GetBlobDesc().dims;
        const DimsVector& scale = input_blobs_[1]->GetBlobDesc().dims;
        const DimsVector& bias = input_blobs_[2]->GetBlobDesc().dims;
        if (static_cast<int>(scale.size()) != param->reduce_dims_size || !DimsVectorUtils::Equal(scale, bias, 0, -1)) {
            return Status(KRNERR_PARAM_ERR, "LayerNormLayer has invalid dims for input blob of scale or bias");
        }
        const int offset = static_cast<int>(x.size()) - static_cast<int>(scale.size());
        if (offset < 0) {
            return Status(KRNERR_PARAM_ERR, "LayerNormLayer has invalid dims for input blob");
        }
        for (size_t i = 0; i < scale.size(); ++i) {
            if (x[offset + i] != scale[i] || x[offset + i] != bias[i]) {
                return Status(KRNERR_PARAM_ERR, "LayerNormLayer has invalid dims for input blob");
            }
        }
        output_blobs_[0]->GetBlobDesc().dims = x;
        return Status();
    }
};

REGISTER_LAYER(LayerNormLayer, LAYER_LAYER_NORM);

}  // namespace krni
