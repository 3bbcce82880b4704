/*
 * Sets the shape and data type of a tiled output. The dims come from DimsFunctionUtils::Tile,
 * given input 0's dims and the param's `reps`; the type is input 0's.
 * FillLayerParamWithConstantResource replaces `reps` with the values of a constant input 1, so it
 * has to run before InferOutputShape for those repeats to count.
 */
#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/tile_layer_param.h"
#include "krn/layer/layer_constant_utils.h"
#include "krn/layer/layer_creator.h"
#include "krn/utils/dims_function_utils.h"

namespace krni {

// Repeats input 0 `reps` times per axis (aligned at the right); the repeats
// may come from a constant input 1.
class TileLayer : public BaseLayer {
public:
    TileLayer() : BaseLayer(LAYER_REPEAT) {}

    // The repeats (input 1).
    std::vector<size_t> RecordValueInputs(size_t) const override { return {1}; }
    std::vector<DataType> RecordValueTypes(size_t) const override { return IntegerValueTypes(); }

    // The repeats input is a list; the values come from input 0.
    bool AcceptsEmptyInput(size_t index) const override { return index >= 1; }

    Status InferOutputDataType() override {
        RETURN_ON_NEQ(CheckInputCount(1), KRN_OK);
        RETURN_ON_NEQ(BaseLayer::InferOutputDataType(), KRN_OK);
        // Set after the base rule, so input 0's type wins whatever that rule chose.
        output_blobs_[0]->GetBlobDesc().data_type = input_blobs_[0]->GetBlobDesc().data_type;
        return Status();
    }

    Status InferOutputShape(bool ignore_error) override {
        RETURN_ON_NEQ(CheckInputCount(1), KRN_OK);
        RETURN_ON_NEQ(BaseLayer::InferOutputShape(ignore_error), KRN_OK);
        auto* param = dynamic_cast<TileLayerParam*>(param_);
        if (!param) {
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        output_blobs_[0]->GetBlobDesc().dims =
            DimsFunctionUtils::Tile(input_blobs_[0]->GetBlobDesc().dims, param->reps);
        return Status();
    }

    Status FillLayerParamWithConstantResource() override {
        auto* param = dynamic_cast<TileLayerParam*>(param_);
        if (!param) {
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        // With a single input the repeats already in the record stand.
        if (input_blobs_.size() < 2) {
            return Status();
        }
        RawBuffer* reps = FindConstant(input_blobs_[1]->GetBlobDesc().name);
        // Finding no constant for input 1 is no error: `reps` keeps its value. Only a constant
        // that ReadConstantInts cannot read is refused.
        if (reps && !ReadConstantInts(*reps, param->reps)) {
            return Status(KRNERR_PARAM_ERR, "TileLayer has invalid reps data type");
        }
        return Status();
    }
};

REGISTER_LAYER(TileLayer, LAYER_REPEAT);

}  // namespace krni
