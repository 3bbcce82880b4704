#include <vector>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/onehot_layer_param.h"
#include "krn/layer/layer_creator.h"

namespace krni {

// Indices (input 0) become a new axis of extent `depth` at `axis`; depth
// (input 1, int32) and the off/on values (input 2, float) may be constants.
class OneHotLayer : public BaseLayer {
public:
    OneHotLayer() : BaseLayer(LAYER_ONEHOT) {}

    // The depth (input 1) and the off and on values (input 2).
    std::vector<size_t> RecordValueInputs(size_t) const override { return {1, 2}; }

    Status InferOutputDataType() override {
        BaseLayer::InferOutputDataType();
        const DataType type = input_blobs_.size() >= 3 ? input_blobs_[2]->GetBlobDesc().data_type : DATA_TYPE_INT32;
        for (Blob* output : output_blobs_) {
            output->GetBlobDesc().data_type = type;
        }
        return Status();
    }

    // A failed fill leaves the record as it was: a depth still unknown (-1)
    // is refused by the base's check of the output dims.
    Status InferOutputShape(bool ignore_error) override {
        RETURN_ON_NEQ(CheckInputCount(1), KRN_OK);
        BaseLayer::InferOutputShape(ignore_error);
        auto* param = dynamic_cast<OneHotLayerParam*>(param_);
        if (!param) {
            return Status(KRNERR_PARAM_ERR, "OneHotLayerParam is nil");
        }
        DimsVector dims = input_blobs_[0]->GetBlobDesc().dims;
        const int rank = static_cast<int>(dims.size());
        const long long axis = param->axis < 0 ? static_cast<long long>(param->axis) + rank + 1 : param->axis;
        if (axis < 0 || axis > rank) {
            return Status(KRNERR_PARAM_ERR, "OneHotLayer has invalid axis");
        }
        dims.insert(dims.begin() + axis, param->depth);
        output_blobs_[0]->GetBlobDesc().dims = dims;
        return Status();
    }

    Status FillLayerParamWithConstantResource() override {
        auto* param = dynamic_cast<OneHotLayerParam*>(param_);
        if (!param) {
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        // The depth may come without the values (two inputs).
        if (RawBuffer* depth = ConstantInput(1)) {
            if (depth->GetDataType() != DATA_TYPE_INT32 || depth->GetDataCount() < 1) {
                return Status(KRNERR_PARAM_ERR, "OneHotLayer has invalid layer resource for depth param");
            }
            param->depth = depth->data<int>()[0];
        }
        if (RawBuffer* values = ConstantInput(2)) {
            if (values->GetDataType() != DATA_TYPE_FLOAT || values->GetDataCount() < 2) {
                return Status(KRNERR_PARAM_ERR, "OneHotLayer has invalid layer resource for values param");
            }
            param->value_off = values->data<float>()[0];
            param->value_on = values->data<float>()[1];
        }
        return Status();
    }
};

REGISTER_LAYER(OneHotLayer, LAYER_ONEHOT);

}  // namespace krni
