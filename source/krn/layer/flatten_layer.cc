#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/flatten_layer_param.h"
#include "krn/layer/layer_creator.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

// Two output dims: the product of the input dims before `axis` and of those
// from `axis` on. A negative axis is not counted from the end.
class FlattenLayer : public BaseLayer {
public:
    FlattenLayer() : BaseLayer(LAYER_FLATTEN) {}

    Status InferOutputShape(bool ignore_error) override {
        RETURN_ON_NEQ(CheckInputCount(1), KRN_OK);
        BaseLayer::InferOutputShape(ignore_error);
        auto* param = dynamic_cast<FlattenLayerParam*>(param_);
        if (!param) {
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        const DimsVector& input_dims = input_blobs_[0]->GetBlobDesc().dims;
        const int rank = static_cast<int>(input_dims.size());
        if (param->axis < 0 || param->axis > rank) {
            if (!ignore_error) {
                LOGE("flatten param size error\n");
            }
            return Status(KRNERR_PARAM_ERR, "flatten param size error");
        }
        output_blobs_[0]->GetBlobDesc().dims = {DimsVectorUtils::Count(input_dims, 0, param->axis),
                                                DimsVectorUtils::Count(input_dims, param->axis)};
        return Status();
    }
};

REGISTER_LAYER(FlattenLayer, LAYER_FLATTEN);

}  // namespace krni
