#include <cstdint>
#include <string>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/reorg_layer_param.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/utils/data_type_utils.h"

namespace krni {

// Exchanges channels and space of a 4-D input in blocks of stride x stride:
// `forward` moves channels into space, otherwise space moves into channels.
// A mode other than 0 and 1 is refused with 0x1000 "ReorgLayer <name>: mode 2
// is not supported (0 or 1)", for every device.
class ReorgLayer : public BaseLayer {
public:
    ReorgLayer() : BaseLayer(LAYER_REORG) {}

    Status InferOutputShape(bool ignore_error) override {
        RETURN_ON_NEQ(CheckInputCount(1), KRN_OK);
        BaseLayer::InferOutputShape(ignore_error);
        auto* param = dynamic_cast<ReorgLayerParam*>(param_);
        if (!param) {
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        const DimsVector& dims = input_blobs_[0]->GetBlobDesc().dims;
        if (param->stride < 1 || dims.size() != 4) {
            return Status(KRNERR_PARAM_ERR, "Error: ReorgLayer has invalid stride or input dims");
        }
        // Every device orders the blocks by one of the two modes.
        if (param->mode != 0 && param->mode != 1) {
            const std::string reason = "mode " + std::to_string(param->mode) + " is not supported (0 or 1)";
            return RefuseNamingLayer("ReorgLayer", layer_name_, reason.c_str(), ignore_error);
        }
        const int64_t stride = param->stride;
        const int64_t block = stride * stride;
        if (param->forward) {
            if (dims[1] % block != 0) {
                return Status(KRNERR_LAYER_ERR, "Error: channel and parameter stride is not compatible");
            }
            output_blobs_[0]->GetBlobDesc().dims = {dims[0], static_cast<int>(dims[1] / block),
                                                    DataTypeUtils::SaturateCast(dims[2] * stride),
                                                    DataTypeUtils::SaturateCast(dims[3] * stride)};
            return Status();
        }
        if (dims[2] % stride != 0 || dims[3] % stride != 0) {
            return Status(KRNERR_LAYER_ERR, "Error: size and parameter stride is not compatible");
        }
        output_blobs_[0]->GetBlobDesc().dims = {dims[0], DataTypeUtils::SaturateCast(dims[1] * block),
                                                static_cast<int>(dims[2] / stride), static_cast<int>(dims[3] / stride)};
        return Status();
    }
};

REGISTER_LAYER(ReorgLayer, LAYER_REORG);

}  // namespace krni
