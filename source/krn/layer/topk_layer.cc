#include <algorithm>
#include <string>

#include "krn/core/data_flag_utils.h"
#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/topk_layer_param.h"
#include "krn/layer/base_layer.h"
#include "krn/layer/layer_constant_utils.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/layer/spatial_layer_utils.h"

namespace krni {

// The k extreme values along `axis` (output 0) and their int32 indices
// (output 1); a constant input 1 gives k.
class TopKLayer : public BaseLayer {
public:
    TopKLayer() : BaseLayer(LAYER_TOPK) { derives_param_ = true; }
    ~TopKLayer() override = default;

    // k (input 1).
    std::vector<size_t> RecordValueInputs(size_t) const override { return {1}; }
    std::vector<DataType> RecordValueTypes(size_t) const override { return IntegerValueTypes(); }

    bool WritesOutputs(size_t count) const override { return count <= 2; }

    // Both outputs take input 0's dims with the extent along `axis` cut to
    // k. A negative axis is normalised into the acc's record, from the
    // model's axis at every shape step.
    // 0x1000 "Error: param is nil", "TopKLayer axis is invalid" (logged unless
    // ignore_error), "TopKLayer output blobs size != 2", "TopKLayer <name>: k
    // <k> is below 1: ..." (no device keeps no value; k of a constant input 1
    // included).
    Status InferOutputShape(bool ignore_error = false) override {
        Status base = BaseLayer::InferOutputShape(ignore_error);
        auto* param = RefreshDerivedParam<TopKLayerParam>();
        if (!param) {
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        // An unreadable k constant must not leave a stale k behind.
        RETURN_ON_NEQ(base, KRN_OK);
        RETURN_ON_NEQ(CheckShapeBlobs(input_blobs_, output_blobs_), KRN_OK);
        DimsVector dims = input_blobs_[0]->GetBlobDesc().dims;
        const int rank = static_cast<int>(dims.size());
        const int axis = param->axis < 0 ? param->axis + rank : param->axis;
        if (axis < 0 || axis >= rank) {
            if (!ignore_error) {
                LOGE("Error: TopKLayer axis(%d) is invalid\n", param->axis);
            }
            return Status(KRNERR_PARAM_ERR, "TopKLayer axis is invalid");
        }
        param->axis = axis;
        if (output_blobs_.size() != 2 || !output_blobs_[1]) {
            return Status(KRNERR_PARAM_ERR, "TopKLayer output blobs size != 2");
        }
        // The folding run may meet a k that a later shape changes, not one of
        // constants alone.
        if (param->k < 1 && (runtime_mode_ == RUNTIME_MODE_NORMAL || GetLayerChangeFlag() == DATA_FLAG_CHANGE_NEVER)) {
            const std::string reason = "k " + std::to_string(param->k) +
                                       " is below 1: k, of the record or a constant input 1, counts the values kept";
            return RefuseNamingLayer("TopKLayer", layer_name_, reason.c_str(), ignore_error);
        }
        if (param->k > 0) {
            dims[axis] = std::min(dims[axis], param->k);
        }
        output_blobs_[0]->GetBlobDesc().dims = dims;
        output_blobs_[1]->GetBlobDesc().dims = dims;
        return Status();
    }

    // The base rule, then output 1 (indices) int32; 0x1000 "TopKLayer output
    // blobs size != 2" without two outputs.
    Status InferOutputDataType() override {
        Status status = BaseLayer::InferOutputDataType();
        if (output_blobs_.size() != 2 || !output_blobs_[1]) {
            return Status(KRNERR_PARAM_ERR, "TopKLayer output blobs size != 2");
        }
        output_blobs_[1]->GetBlobDesc().data_type = DATA_TYPE_INT32;
        return status;
    }

    // A constant input 1 sets k from its first element (ReadConstantInts).
    // 0x1000 "Error: param is nil" without a TopKLayerParam; "TopKLayer has
    // invalid inputs or outputs" for an empty constant or one of another type.
    Status FillLayerParamWithConstantResource() override {
        auto* param = dynamic_cast<TopKLayerParam*>(param_);
        if (!param) {
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        if (RawBuffer* k = FindInputConstant(const_resource_, input_blobs_, 1)) {
            std::vector<int> values;
            if (!ReadConstantInts(*k, values) || values.empty()) {
                return Status(KRNERR_PARAM_ERR, "TopKLayer has invalid inputs or outputs");
            }
            param->k = values[0];
        }
        return Status();
    }
};

REGISTER_LAYER(TopKLayer, LAYER_TOPK);

}  // namespace krni
