/*
 * Expands one input to a target shape held in the layer's param record. A constant input 1 is
 * first copied into that record by FillLayerParamWithConstantResource; InferOutputShape then reads
 * only the record, through ExpandOutputDims. The fill therefore has to precede the shape step, or
 * the dims come from the shape the record held before.
 */
#include "krn/layer/expand_layer.h"

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/expand_layer_param.h"
#include "krn/layer/layer_constant_utils.h"
#include "krn/layer/layer_creator.h"
#include "krn/utils/dims_function_utils.h"

namespace krni {

DimsVector ExpandOutputDims(const DimsVector& input_dims, const DimsVector& shape, Status* status) {
    DimsVector output_dims = DimsFunctionUtils::Expand(input_dims, shape);
    // Aligns the two lists at the right; the unsigned subtraction needs an output rank no smaller
    // than the input's. Input {3,1} with output {2,3,4} gives offset 1, so 3 is compared with
    // output extent 1, which is 3, and the trailing 1 fits any extent.
    const size_t offset = output_dims.size() - input_dims.size();
    for (size_t i = 0; i < input_dims.size(); ++i) {
        if (input_dims[i] != 1 && input_dims[i] != output_dims[offset + i]) {
            if (status) {
                *status = Status(KRNERR_PARAM_ERR, "expand param dims error");
            }
            break;
        }
    }
    return output_dims;
}

// Broadcasts input 0 to `shape`, which a constant input 1 replaces (a model
// constant, or values the folder computes from the dims) when the instance is
// made and at every reshape.
class ExpandLayer : public BaseLayer {
public:
    ExpandLayer() : BaseLayer(LAYER_EXPAND) {}

    // The shape (input 1).
    std::vector<size_t> RecordValueInputs(size_t) const override { return {1}; }
    std::vector<DataType> RecordValueTypes(size_t) const override { return IntegerValueTypes(); }

    // The shape input is a list; the values come from input 0.
    bool AcceptsEmptyInput(size_t index) const override { return index >= 1; }

    Status InferOutputDataType() override {
        BaseLayer::InferOutputDataType();
        if (!input_blobs_.empty()) {
            // A constant input 0 gives the output its stored type, in place of the base rule's;
            // for other inputs the base's choice stands.
            if (RawBuffer* constant = FindConstant(input_blobs_[0]->GetBlobDesc().name)) {
                output_blobs_[0]->GetBlobDesc().data_type = constant->GetDataType();
            }
        }
        return Status();
    }

    Status InferOutputShape(bool ignore_error) override {
        // Guards the reads of input 0 below. One input is enough, as the shape may come from the
        // record alone.
        RETURN_ON_NEQ(CheckInputCount(1), KRN_OK);
        RETURN_ON_NEQ(BaseLayer::InferOutputShape(ignore_error), KRN_OK);
        auto* param = dynamic_cast<ExpandLayerParam*>(param_);
        if (!param) {
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        Status status;
        DimsVector output_dims = ExpandOutputDims(input_blobs_[0]->GetBlobDesc().dims, param->shape, &status);
        if (status != KRN_OK) {
            return status;
        }
        // Written only once the check has passed, so dims that do not fit are not stored here.
        output_blobs_[0]->GetBlobDesc().dims = output_dims;
        return Status();
    }

    Status FillLayerParamWithConstantResource() override {
        auto* param = dynamic_cast<ExpandLayerParam*>(param_);
        if (!param) {
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        RawBuffer* shape = ConstantInput(1);
        // Without a constant at input 1 the record keeps its shape and the step still succeeds;
        // the null test has to stay ahead of the dereference.
        if (shape && !ReadConstantInts(*shape, param->shape)) {
            return Status(KRNERR_PARAM_ERR, "Expand input(shape) has invalid data type");
        }
        return Status();
    }
};

REGISTER_LAYER(ExpandLayer, LAYER_EXPAND);

}  // namespace krni
