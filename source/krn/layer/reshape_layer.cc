#include <algorithm>
#include <string>
#include <vector>

#include "krn/core/data_flag_utils.h"
#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/reshape_layer_param.h"
#include "krn/layer/layer_constant_utils.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/layer/spatial_layer_utils.h"
#include "krn/utils/dims_function_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

// Rearranges input 0 to `shape` from `axis` on; the shape may come from a
// constant input 1, which then replaces the stored one. A reshape type other
// than 0 and 1, or type 1 with an input or output of more than four dims, is
// refused with 0x1000 "ReshapeLayer <name>: ..." (no device computes it).
class ReshapeLayer : public BaseLayer {
public:
    ReshapeLayer() : BaseLayer(LAYER_RESHAPE) {}

    // The shape (input 1).
    std::vector<size_t> RecordValueInputs(size_t) const override { return {1}; }
    std::vector<DataType> RecordValueTypes(size_t) const override { return IntegerValueTypes(); }

    // The shape input is a list; the values come from input 0.
    bool AcceptsEmptyInput(size_t index) const override { return index >= 1; }

    Status InferOutputDataType() override {
        BaseLayer::InferOutputDataType();
        if (!dynamic_cast<ReshapeLayerParam*>(param_)) {
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        if (runtime_mode_ == RUNTIME_MODE_CONST_FOLD) {
            SetOutputsAllocateInForward();
        }
        return Status();
    }

    Status InferOutputShape(bool ignore_error) override {
        RETURN_ON_NEQ(CheckInputCount(1), KRN_OK);
        RETURN_ON_NEQ(BaseLayer::InferOutputShape(ignore_error), KRN_OK);
        auto* param = dynamic_cast<ReshapeLayerParam*>(param_);
        if (!param) {
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        if (param->shape.empty()) {
            if (!ignore_error) {
                LOGE("Reshape has no shape param. layer name: %s\n", param->name.c_str());
            }
            return Status(KRNERR_PARAM_ERR, "Reshape has no shape param");
        }
        if (param->num_axes == -1) {
            param->num_axes = static_cast<int>(param->shape.size());
        }
        const DimsVector& input_dims = input_blobs_[0]->GetBlobDesc().dims;
        Status status;
        DimsVector output_dims =
            DimsFunctionUtils::Reshape(input_dims, param->shape, param->axis, param->num_axes, &status);
        RETURN_ON_NEQ(status, KRN_OK);
        // Elements keep their NCHW order (0) or their NHWC order (1), which
        // the kernels know for N, C, H and W only.
        if (param->reshape_type != 0 && param->reshape_type != 1) {
            const std::string reason = "reshape type " + std::to_string(param->reshape_type) + " is neither 0 nor 1";
            return RefuseNamingLayer("ReshapeLayer", layer_name_, reason.c_str(), ignore_error);
        }
        const size_t rank = std::max(input_dims.size(), output_dims.size());
        if (param->reshape_type == 1 && rank > 4) {
            const std::string reason = "reshape type 1 (NHWC order) of " + std::to_string(rank) + " dims";
            return RefuseNamingLayer("ReshapeLayer", layer_name_, reason.c_str(), ignore_error);
        }
        // The kernels copy the input's element count: a target that holds a
        // different count would be overrun or left partly unwritten.
        const bool input_known = std::all_of(input_dims.begin(), input_dims.end(), [](int d) { return d >= 0; });
        if (input_known && DimsVectorUtils::Count(output_dims) != DimsVectorUtils::Count(input_dims)) {
            return Status(KRNERR_PARAM_ERR, "Error: reshape element count mismatch");
        }
        output_blobs_[0]->GetBlobDesc().dims = output_dims;
        return Status();
    }

    Status FillLayerParamWithConstantResource() override {
        auto* param = dynamic_cast<ReshapeLayerParam*>(param_);
        if (!param) {
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        if (input_blobs_.size() < 2) {
            return Status();
        }
        RawBuffer* shape = FindConstant(input_blobs_[1]->GetBlobDesc().name);
        if (!shape) {
            return Status();
        }
        if (!ReadConstantInts(*shape, param->shape)) {
            return Status(KRNERR_PARAM_ERR, "ReshapeLayer has invalid shape data type");
        }
        param->num_axes = static_cast<int>(param->shape.size());
        return Status();
    }
};

REGISTER_LAYER(ReshapeLayer, LAYER_RESHAPE);

}  // namespace krni
