#include "krn/layer/concat_layer.h"

#include <cstdint>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/concat_layer_param.h"
#include "krn/layer/layer_creator.h"
#include "krn/utils/data_type_utils.h"

namespace krni {

bool ConcatLayerCheckShape(const DimsVector& shape1, const DimsVector& shape2, int exclude_axis, bool ignore_error) {
    if (shape1.size() != shape2.size()) {
        if (!ignore_error) {
            LOGE("shape1 dim size %d  shape2 dim size %d\n", static_cast<int>(shape1.size()),
                 static_cast<int>(shape2.size()));
        }
        return false;
    }
    for (size_t i = 0; i < shape1.size(); ++i) {
        if ((static_cast<int>(i) != exclude_axis && shape1[i] != shape2[i]) || shape1[i] < 0 || shape2[i] < 0) {
            if (!ignore_error) {
                LOGE("dim[%d] not match (shape1:%d, shape2:%d)\n", static_cast<int>(i), shape1[i], shape2[i]);
            }
            return false;
        }
    }
    if (exclude_axis < 0 || exclude_axis >= static_cast<int>(shape1.size())) {
        if (!ignore_error) {
            LOGE("exclude_axis:%d out of shape size:%d\n", exclude_axis, static_cast<int>(shape1.size()));
        }
        return false;
    }
    return true;
}

// Joins every input along `axis`; a negative axis is normalised in the acc's
// record, from the model's axis at every shape step.
class ConcatLayer : public BaseLayer {
public:
    ConcatLayer() : BaseLayer(LAYER_CONCAT) { derives_param_ = true; }

    // An empty input adds nothing; the others give the output's values.
    bool AcceptsEmptyInput(size_t index) const override { return true; }

    Status InferOutputShape(bool ignore_error) override {
        RETURN_ON_NEQ(CheckInputCount(1), KRN_OK);
        BaseLayer::InferOutputShape(ignore_error);
        auto* param = RefreshDerivedParam<ConcatLayerParam>();
        if (!param) {
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        const DimsVector& input_dims = input_blobs_[0]->GetBlobDesc().dims;
        // One input of no dims (a reduction to a scalar) is a copy, as the
        // layer removal pass writes one along axis 0 where a network output
        // must keep its name: the scalar takes the axes of a one-element list.
        const bool scalar_copy = input_dims.empty() && input_blobs_.size() == 1;
        const int rank = scalar_copy ? 1 : static_cast<int>(input_dims.size());
        if (param->axis < 0) {
            param->axis += rank;
        }
        if (param->axis < 0 || param->axis >= rank) {
            if (!ignore_error) {
                LOGE("Error: ConcatLayer (%s) axis(%d) is invalid\n", param->name.c_str(), param->axis);
            }
            return Status(KRNERR_PARAM_ERR, "ConcatLayer axis is invalid");
        }
        if (scalar_copy) {
            output_blobs_[0]->GetBlobDesc().dims = input_dims;
            return Status();
        }
        int64_t sum = 0;
        for (Blob* input : input_blobs_) {
            const DimsVector& dims = input->GetBlobDesc().dims;
            if (!ConcatLayerCheckShape(input_dims, dims, param->axis, ignore_error)) {
                if (!ignore_error) {
                    LOGE("Error: ConcatLayer's (layer name: %s) inputs can not be concatenated with axis=%d\n",
                         GetLayerName().c_str(), param->axis);
                }
                return Status(KRNERR_PARAM_ERR, "ConcatLayer's inputs can not be concatenated");
            }
            sum += dims[param->axis];
        }
        DimsVector output_dims = input_dims;
        output_dims[param->axis] = DataTypeUtils::SaturateCast(sum);
        output_blobs_[0]->GetBlobDesc().dims = output_dims;
        return Status();
    }
};

REGISTER_LAYER(ConcatLayer, LAYER_CONCAT);

}  // namespace krni
