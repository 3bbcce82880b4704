#include <algorithm>
#include <vector>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/stride_slice_layer_param.h"
#include "krn/layer/layer_constant_utils.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/slice_rule.h"

namespace krni {

// Slices the listed `axes` of input 0 as StrideSliceV2Walk reads them. Begins
// and ends may come from constant inputs 1 and 2; they then stay in the
// record for later runs.
class StrideSliceV2Layer : public BaseLayer {
public:
    StrideSliceV2Layer() : BaseLayer(LAYER_STRIDED_SLICE_V2) {}

    // The begins and ends (inputs 1 and 2).
    std::vector<size_t> RecordValueInputs(size_t) const override { return {1, 2}; }
    std::vector<DataType> RecordValueTypes(size_t) const override { return IntegerValueTypes(); }

    // The begins, ends, axes and steps inputs are lists; the values come from
    // input 0.
    bool AcceptsEmptyInput(size_t index) const override { return index >= 1; }

    Status InferOutputDataType() override {
        RETURN_ON_NEQ(CheckInputCount(1), KRN_OK);
        RETURN_ON_NEQ(BaseLayer::InferOutputDataType(), KRN_OK);
        output_blobs_[0]->GetBlobDesc().data_type = input_blobs_[0]->GetBlobDesc().data_type;
        return Status();
    }

    Status InferOutputShape(bool quiet) override {
        RETURN_ON_NEQ(CheckInputCount(1), KRN_OK);
        RETURN_ON_NEQ(BaseLayer::InferOutputShape(quiet), KRN_OK);
        auto* param = dynamic_cast<StrideSliceV2LayerParam*>(param_);
        if (!param) {
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        const DimsVector& input_dims = input_blobs_[0]->GetBlobDesc().dims;
        SliceWalk walk;
        const Status status = StrideSliceV2Walk(*param, input_dims, &walk);
        // A zero stride is refused in the folding run too. The walk's strides
        // are those of the entries that hold, so an entry a later one
        // overrides is not judged.
        if (std::find(walk.strides.begin(), walk.strides.end(), 0) != walk.strides.end()) {
            return Status(KRNERR_PARAM_ERR, "StrideSliceV2Layer param is invalid");
        }
        // A slice of no position fails a normal run; the folding run keeps it,
        // of the input's rank, and copies nothing: shape arithmetic slices a
        // shape's values to nothing and joins the rest.
        const bool folding = runtime_mode_ == RUNTIME_MODE_CONST_FOLD && walk.output_dims.size() == input_dims.size();
        if (status != KRN_OK && !folding) {
            return status;
        }
        output_blobs_[0]->GetBlobDesc().dims = walk.output_dims;
        return Status();
    }

    Status FillLayerParamWithConstantResource() override {
        auto* param = dynamic_cast<StrideSliceV2LayerParam*>(param_);
        if (!param) {
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        if (input_blobs_.size() >= 2) {
            RETURN_ON_NEQ(ReadConstant(input_blobs_[1], param->begins), KRN_OK);
        }
        if (input_blobs_.size() >= 3) {
            RETURN_ON_NEQ(ReadConstant(input_blobs_[2], param->ends), KRN_OK);
        }
        return Status();
    }

private:
    Status ReadConstant(Blob* input, std::vector<int>& values) {
        RawBuffer* constant = FindConstant(input->GetBlobDesc().name);
        if (constant && !ReadConstantInts(*constant, values)) {
            return Status(KRNERR_PARAM_ERR, "StrideSliceV2Layer has invalid constant data type");
        }
        return Status();
    }
};

REGISTER_LAYER(StrideSliceV2Layer, LAYER_STRIDED_SLICE_V2);

}  // namespace krni
