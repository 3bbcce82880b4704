#include <string>
#include <vector>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/onehot_layer_param.h"
#include "krn/layer/layer_constant_utils.h"
#include "krn/layer/layer_creator.h"

namespace krni {

// Indices (input 0) become a new axis of extent `depth` at `axis`; depth
// (input 1, whole) and the off/on values (input 2, float) may be constants.
class OneHotLayer : public BaseLayer {
public:
    OneHotLayer() : BaseLayer(LAYER_ONEHOT) {}

    // The depth (input 1) and the off and on values (input 2).
    std::vector<size_t> RecordValueInputs(size_t) const override { return {1, 2}; }
    // The values give the output its type, which every device writes in
    // float (or int32 without them).
    std::vector<DataType> RecordValueTypes(size_t index) const override {
        return index == 1 ? IntegerValueTypes() : std::vector<DataType>{DATA_TYPE_FLOAT};
    }

    Status InferOutputDataType() override {
        BaseLayer::InferOutputDataType();
        const DataType type = input_blobs_.size() >= 3 ? input_blobs_[2]->GetBlobDesc().data_type : DATA_TYPE_INT32;
        for (Blob* output : output_blobs_) {
            output->GetBlobDesc().data_type = type;
        }
        return Status();
    }

    // A depth still unknown (-1) is refused by the base's check of the
    // output dims.
    Status InferOutputShape(bool ignore_error) override {
        RETURN_ON_NEQ(CheckInputCount(1), KRN_OK);
        RETURN_ON_NEQ(BaseLayer::InferOutputShape(ignore_error), KRN_OK);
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

    // A constant depth (input 1) and off and on values (input 2) replace the
    // record's. 0x1000 "layer <name> (OneHot) reads <what> from blob <blob>,
    // which holds <n> element(s)" (logged) for a depth of none or values of
    // fewer than two: the record's own would be used in their place.
    Status FillLayerParamWithConstantResource() override {
        auto* param = dynamic_cast<OneHotLayerParam*>(param_);
        if (!param) {
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        // The depth may come without the values (two inputs).
        std::vector<int> depth;
        std::vector<float> values;
        RawBuffer* depth_constant = ConstantInput(1);
        RawBuffer* values_constant = ConstantInput(2);
        if (depth_constant) {
            if (!ReadConstantInts(*depth_constant, depth)) {
                return Status(KRNERR_PARAM_ERR, "OneHotLayer has invalid layer resource for depth param");
            }
            RETURN_ON_NEQ(RefuseShortList(1, depth.size(), 1, "a depth"), KRN_OK);
        }
        if (values_constant) {
            if (values_constant->GetDataType() != DATA_TYPE_FLOAT || !ReadConstantFloats(*values_constant, values)) {
                return Status(KRNERR_PARAM_ERR, "OneHotLayer has invalid layer resource for values param");
            }
            RETURN_ON_NEQ(RefuseShortList(2, values.size(), 2, "its off and on values"), KRN_OK);
        }
        if (!depth.empty()) {
            param->depth = depth[0];
        }
        if (!values.empty()) {
            param->value_off = values[0];
            param->value_on = values[1];
        }
        return Status();
    }

private:
    Status RefuseShortList(size_t index, size_t count, size_t least, const char* what) {
        if (count >= least) {
            return Status();
        }
        const std::string message = "layer " + layer_name_ + " (" + KindText() + ") reads " + what + " from blob " +
                                    input_blobs_[index]->GetBlobDesc().name + ", which holds " +
                                    std::to_string(count) + (count == 1 ? " element" : " elements");
        LOGE("%s\n", message.c_str());
        return Status(KRNERR_PARAM_ERR, message);
    }
};

REGISTER_LAYER(OneHotLayer, LAYER_ONEHOT);

}  // namespace krni
