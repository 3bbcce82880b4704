#include "krn/layer/cast_layer.h"

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/cast_layer_param.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"

namespace krni {

namespace {

// float, half, int8, int32, bfloat16, int64 and the unnamed 4-byte type.
constexpr int kLastDataType = 6;

}  // namespace

// The input's type goes to the acc's record at every shape step.
CastLayer::CastLayer() : BaseLayer(LAYER_CAST) {
    derives_param_ = true;
}

CastLayer::~CastLayer() = default;

Status CastLayer::InferOutputShape(bool ignore_error) {
    BaseLayer::InferOutputShape(ignore_error);
    auto* param = RefreshDerivedParam<CastLayerParam>();
    if (!param) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    RETURN_ON_NEQ(CheckShapeBlobs(input_blobs_, output_blobs_), KRN_OK);
    param->from = input_blobs_[0]->GetBlobDesc().data_type;
    return TakeFirstInputDims(input_blobs_, output_blobs_);
}

Status CastLayer::InferOutputDataType() {
    BaseLayer::InferOutputDataType();
    auto* param = dynamic_cast<CastLayerParam*>(param_);
    if (!param) {
        return Status(KRNERR_PARAM_ERR, "Error: param is nil");
    }
    // The output's memory is sized by this type.
    if (param->to < DATA_TYPE_FLOAT || param->to > kLastDataType) {
        return Status(KRNERR_PARAM_ERR, "CastLayer has invalid data type");
    }
    for (Blob* output : output_blobs_) {
        output->GetBlobDesc().data_type = static_cast<DataType>(param->to);
    }
    return Status();
}

REGISTER_LAYER(CastLayer, LAYER_CAST);

}  // namespace krni
