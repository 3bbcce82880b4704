#include <string>
#include <vector>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/upsample_layer_param.h"
#include "krn/layer/layer_constant_utils.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/utils/dims_function_utils.h"

namespace krni {

namespace {

// The last two values of a constant NCHW-ordered list, width first.
template <typename T>
std::vector<T> WidthThenHeight(const std::vector<T>& values) {
    return {values[values.size() - 1], values[values.size() - 2]};
}

}  // namespace

// Resamples the two spatial dims of a 4-D input by `scales` or to `sizes`
// (both width first). Scales come from a constant input 1 (two inputs) or 2
// (three inputs), sizes from a constant input 3 (four inputs). A resize mode
// other than 1, 2 and 3 is refused with 0x1000 "UpsampleLayer <name>: ...".
class UpsampleLayer : public BaseLayer {
public:
    UpsampleLayer() : BaseLayer(LAYER_UPSAMPLE) {}

    // The sizes (input 3 of four), else the scales (the last input).
    std::vector<size_t> RecordValueInputs(size_t count) const override {
        if (count < 2 || count > 4) {
            return {};
        }
        return {count == 4 ? size_t(3) : count - 1};
    }
    // Sizes are whole; scales read by value.
    std::vector<DataType> RecordValueTypes(size_t index) const override {
        return index == 3 ? IntegerValueTypes() : RealValueTypes();
    }

    // The region, scales and sizes inputs are lists (an unused one is often
    // given empty); the values come from input 0.
    bool AcceptsEmptyInput(size_t index) const override { return index >= 1; }

    Status InferOutputDataType() override {
        BaseLayer::InferOutputDataType();
        auto* param = dynamic_cast<UpsampleLayerParam*>(param_);
        if (!param) {
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        if (param->scales.empty() && runtime_mode_ == RUNTIME_MODE_CONST_FOLD) {
            SetOutputsAllocateInForward();
        }
        return Status();
    }

    Status InferOutputShape(bool ignore_error) override {
        RETURN_ON_NEQ(CheckInputCount(1), KRN_OK);
        RETURN_ON_NEQ(BaseLayer::InferOutputShape(ignore_error), KRN_OK);
        auto* param = dynamic_cast<UpsampleLayerParam*>(param_);
        if (!param) {
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        if (param->scales.empty()) {
            if (!ignore_error) {
                LOGE("Upsample has no scale param. layer name: %s\n", param->name.c_str());
            }
            return Status(KRNERR_PARAM_ERR, "Upsample has no scale param");
        }
        // An align_corners of -1 stays in the record: the accs resolve it
        // from the scales of each reshape (AlignsCorners).
        const std::vector<float>& scales = param->scales;
        const DimsVector& input_dims = input_blobs_[0]->GetBlobDesc().dims;
        if (input_dims.size() != 4) {
            return Status(KRNERR_PARAM_ERR, "UpsampleLayer has invalid input dims");
        }
        Status status;
        DimsVector output_dims = DimsFunctionUtils::Upsample(input_dims, scales, param->sizes, param->mode, &status);
        RETURN_ON_NEQ(status, KRN_OK);
        // Every device resizes by one of the three modes, sizes given or not
        // (the dims rule checks the mode for scales only).
        if (param->mode < 1 || param->mode > 3) {
            const std::string reason = "resize mode " + std::to_string(param->mode) +
                                       " is not supported (1 nearest, 2 bilinear, 3 cubic)";
            return RefuseNamingLayer("UpsampleLayer", layer_name_, reason.c_str(), ignore_error);
        }
        output_blobs_[0]->GetBlobDesc().dims = output_dims;
        return Status();
    }

    Status FillLayerParamWithConstantResource() override {
        auto* param = dynamic_cast<UpsampleLayerParam*>(param_);
        if (!param) {
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        const size_t count = input_blobs_.size();
        if (count < 2 || count > 4) {
            return Status();
        }
        if (count == 4) {
            RawBuffer* sizes = FindConstant(input_blobs_[3]->GetBlobDesc().name);
            if (!sizes || sizes->GetBytesSize() <= 0) {
                return Status();
            }
            std::vector<int> values;
            if (!ReadConstantInts(*sizes, values)) {
                return Status(KRNERR_PARAM_ERR, "Error: Upsample has invalid sizes data type");
            }
            if (values.size() < 2) {
                LOGE("Error: Upsample has invalid sizes count:%d", static_cast<int>(values.size()));
                return Status(KRNERR_PARAM_ERR, "Error: Upsample has invalid sizes count");
            }
            param->sizes = WidthThenHeight(values);
            return Status();
        }
        RawBuffer* scales = FindConstant(input_blobs_[count - 1]->GetBlobDesc().name);
        if (!scales || scales->GetBytesSize() <= 0) {
            return Status();
        }
        std::vector<float> values;
        if (!ReadConstantFloats(*scales, values)) {
            return Status(KRNERR_PARAM_ERR, "Error: Upsample has invalid scales data type");
        }
        if (values.size() < 2) {
            LOGE("Error: Upsample has invalid scales count:%d", static_cast<int>(values.size()));
            return Status(KRNERR_PARAM_ERR, "Error: Upsample has invalid scales count");
        }
        param->scales = WidthThenHeight(values);
        return Status();
    }
};

REGISTER_LAYER(UpsampleLayer, LAYER_UPSAMPLE);

}  // namespace krni
