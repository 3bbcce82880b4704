#include <cstring>
#include <string>

#include "krn/core/data_flag_utils.h"
#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/range_layer_param.h"
#include "krn/layer/base_layer.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/utils/dims_function_utils.h"

namespace krni {

// [start, limit) by delta; inputs 0, 1 and 2 give the three values, which the
// record takes from their constants.
class RangeLayer : public BaseLayer {
public:
    RangeLayer() : BaseLayer(LAYER_RANGE) {}
    ~RangeLayer() override = default;

    // Start, limit and delta (inputs 0 to 2). Their values give the output
    // dims too: InferOutputDataType refuses changing ones first, saying so.
    std::vector<size_t> RecordValueInputs(size_t) const override { return {0, 1, 2}; }
    // Each read as its own type, which the output takes.
    std::vector<DataType> RecordValueTypes(size_t) const override { return {DATA_TYPE_FLOAT, DATA_TYPE_INT32}; }

    // Output 0 is {count} by DimsFunctionUtils::Range and its refusals. 0x1000
    // "Error: param is nil" without a RangeLayerParam; 0x4000 for an input 0
    // that is not on the CPU device.
    Status InferOutputShape(bool ignore_error = false) override {
        RETURN_ON_NEQ(BaseLayer::InferOutputShape(ignore_error), KRN_OK);
        auto* param = dynamic_cast<RangeLayerParam*>(param_);
        if (!param) {
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        RETURN_ON_NEQ(CheckShapeBlobs(input_blobs_, output_blobs_), KRN_OK);
        if (input_blobs_[0]->GetBlobDesc().device_type != DEVICE_NAIVE) {
            return Status(KRNERR_MODEL_ERR, "RangeLayer input blob has invalid device type");
        }
        Status status;
        DimsVector dims = DimsFunctionUtils::Range(param->start, param->limit, param->delta, param->data_type, &status);
        RETURN_ON_NEQ(status, KRN_OK);
        output_blobs_[0]->GetBlobDesc().dims = dims;
        return Status();
    }

    // The base rule; when folding constants, an output computed from a
    // constant start is allocated in forward. RefuseDimsFromChangingValues
    // for inputs 0 to 2; 0x1000 "layer <name> (Range) reads blobs <a> and <b>
    // as one type, and they hold <type> and <type>" (logged): one value's
    // bits read as another type would give a garbage count.
    Status InferOutputDataType() override {
        Status status = BaseLayer::InferOutputDataType();
        RETURN_ON_NEQ(RefuseDimsFromChangingValues(3), KRN_OK);
        for (size_t i = 1; i < 3 && i < input_blobs_.size(); ++i) {
            const BlobDesc& first = input_blobs_[0]->GetBlobDesc();
            const BlobDesc& other = input_blobs_[i]->GetBlobDesc();
            if (other.data_type != first.data_type) {
                const std::string message = "layer " + layer_name_ + " (" + KindText() + ") reads blobs " +
                                            first.name + " and " + other.name + " as one type, and they hold " +
                                            DataTypeText(first.data_type) + " and " + DataTypeText(other.data_type);
                LOGE("%s\n", message.c_str());
                return Status(KRNERR_PARAM_ERR, message);
            }
        }
        if (runtime_mode_ == RUNTIME_MODE_CONST_FOLD && !output_blobs_.empty() && output_blobs_[0] &&
            FindInputConstant(const_resource_, input_blobs_, 0)) {
            output_blobs_[0]->SetFlag(output_blobs_[0]->GetFlag() | DATA_FLAG_ALLOCATE_IN_FORWARD);
        }
        return status;
    }

    // Copies the first value of each constant input into start, limit and
    // delta, and their type into data_type; a non-constant input keeps its
    // field. Nothing is written unless every constant is readable. 0x1000:
    // "Error: param is nil", "RangeLayer has invalid layer param" without
    // exactly three inputs, "RangeLayer has invalid start|limit|delta data
    // type" for a type other than float or int32, "RangeLayer inputs have
    // different data types", "RangeLayer has invalid inputs or outputs" for an
    // empty constant.
    Status FillLayerParamWithConstantResource() override {
        auto* param = dynamic_cast<RangeLayerParam*>(param_);
        if (!param) {
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        if (input_blobs_.size() != 3) {
            return Status(KRNERR_PARAM_ERR, "RangeLayer has invalid layer param");
        }
        static const char* const kTypeMessages[3] = {"RangeLayer has invalid start data type",
                                                     "RangeLayer has invalid limit data type",
                                                     "RangeLayer has invalid delta data type"};
        RawBuffer* constants[3] = {};
        const RawBuffer* first = nullptr;
        for (size_t i = 0; i < 3; ++i) {
            constants[i] = FindInputConstant(const_resource_, input_blobs_, i);
            if (!constants[i]) {
                continue;
            }
            const DataType type = constants[i]->GetDataType();
            if (type != DATA_TYPE_FLOAT && type != DATA_TYPE_INT32) {
                return Status(KRNERR_PARAM_ERR, kTypeMessages[i]);
            }
            // One value's bits read as another type would give a garbage count.
            if (first && type != first->GetDataType()) {
                return Status(KRNERR_PARAM_ERR, "RangeLayer inputs have different data types");
            }
            if (constants[i]->GetBytesSize() < 4 || !constants[i]->data<char>()) {
                return Status(KRNERR_PARAM_ERR, "RangeLayer has invalid inputs or outputs");
            }
            first = first ? first : constants[i];
        }
        RangeData* fields[3] = {&param->start, &param->limit, &param->delta};
        for (size_t i = 0; i < 3; ++i) {
            if (constants[i]) {
                param->data_type = constants[i]->GetDataType();
                std::memcpy(fields[i], constants[i]->data<char>(), sizeof(RangeData));
            }
        }
        return Status();
    }
};

REGISTER_LAYER(RangeLayer, LAYER_RANGE);

}  // namespace krni
