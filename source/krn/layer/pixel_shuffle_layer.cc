#include <cstdint>
#include <string>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/pixel_shuffle_layer_param.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_input_utils.h"
#include "krn/utils/data_type_utils.h"

namespace krni {

// [N, C, H, W] -> [N, C / (f*f), H*f, W*f] for the factor f; another rank or
// channels no multiple of f*f is refused with 0x1000 "PixelShuffleLayer
// <name>: <reason>", for every device.
class PixelShuffleLayer : public BaseLayer {
public:
    PixelShuffleLayer() : BaseLayer(LAYER_PIXEL_SHUFFLE) {}

    Status InferOutputShape(bool ignore_error) override {
        RETURN_ON_NEQ(CheckInputCount(1), KRN_OK);
        BaseLayer::InferOutputShape(ignore_error);
        auto* param = dynamic_cast<PixelShuffleLayerParam*>(param_);
        if (!param) {
            return Status(KRNERR_PARAM_ERR, "Error: param is nil");
        }
        DimsVector dims = input_blobs_[0]->GetBlobDesc().dims;
        const int64_t factor = param->upscale_factor;
        if (factor < 1 || dims.size() < 4) {
            return Status(KRNERR_PARAM_ERR, "PixelShuffleLayer has invalid param or input dims");
        }
        // Every device moves whole blocks of factor x factor channels of a 4-D
        // input into space.
        if (dims.size() != 4 || dims[1] % (factor * factor) != 0) {
            const std::string reason = dims.size() != 4 ? "an input of " + std::to_string(dims.size()) +
                                                              " dims is not supported: it shuffles 4-D inputs"
                                                        : std::to_string(dims[1]) + " channels are no multiple of " +
                                                              std::to_string(factor * factor) + " (the factor " +
                                                              std::to_string(factor) + " squared)";
            return RefuseNamingLayer("PixelShuffleLayer", layer_name_, reason.c_str(), ignore_error);
        }
        dims[1] = static_cast<int>(dims[1] / (factor * factor));
        dims[2] = DataTypeUtils::SaturateCast(dims[2] * factor);
        dims[3] = DataTypeUtils::SaturateCast(dims[3] * factor);
        output_blobs_[0]->GetBlobDesc().dims = dims;
        return Status();
    }
};

REGISTER_LAYER(PixelShuffleLayer, LAYER_PIXEL_SHUFFLE);

}  // namespace krni
