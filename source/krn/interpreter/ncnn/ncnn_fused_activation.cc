/*
 * Decides how the activation fused into an ncnn layer line is carried out: by the layer itself
 * through an engine code, or by a separate layer placed after it. The result is reset first, then
 * codes without an engine layer and codes short of parameters are refused. Only then is a code
 * chosen or the following layer described, so the parameter reads further down rely on the count
 * check before them.
 */
#include "krn/interpreter/ncnn/ncnn_fused_activation.h"

#include <vector>

namespace krni {
namespace ncnn {

namespace {

// ncnn's activation codes.
enum NCNNActivation { kNone = 0, kReLU = 1, kLeakyReLU = 2, kClip = 3, kSigmoid = 4, kMish = 5, kHardSwish = 6 };

// The engine's fused codes the convolution layers compute themselves.
constexpr int kFusedReLU = 1;
constexpr int kFusedReLU6 = 2;

const char* KindName(int code) {
    switch (code) {
        case kReLU:
            return "relu";
        case kLeakyReLU:
            return "leaky relu";
        case kClip:
            return "clip";
        case kSigmoid:
            return "sigmoid";
        case kMish:
            return "mish";
        case kHardSwish:
            return "hard swish";
        default:
            return "unknown";
    }
}

// Parameters each code reads from id 10 (ncnn reads them without a check).
size_t ParameterCount(int code) {
    switch (code) {
        case kLeakyReLU:
            return 1;
        case kClip:
        case kHardSwish:
            return 2;
        default:
            return 0;
    }
}

Status Refuse(int code, const std::string& reason) {
    return Status(KRNERR_INVALID_NETCFG,
                  "ncnn activation type " + std::to_string(code) + " (" + KindName(code) + ") " + reason);
}

}  // namespace

Status TranslateFusedActivation(const std::string& ncnn_name, const ParamDict& param_dict,
                                FusedActivation* activation) {
    *activation = FusedActivation();
    const bool convolution = ncnn_name == "Convolution" || ncnn_name == "ConvolutionDepthWise" ||
                             ncnn_name == "Deconvolution" || ncnn_name == "DeconvolutionDepthWise";
    if (!convolution && ncnn_name != "InnerProduct") {
        return Status();
    }
    const int code = GetInt(param_dict, 9, kNone);
    if (code == kNone) {
        return Status();
    }
    if (code < kReLU || code > kHardSwish || code == kMish) {
        return Refuse(code, "is not supported now");
    }
    // The texts after the element count, so that the activation layer reads
    // exactly the numbers of the line.
    std::vector<std::string> values = GetStrList(param_dict, 10);
    // An array such as 2,0,6 starts with its element count, so dropping the first text leaves 0
    // and 6.
    if (!values.empty()) {
        values.erase(values.begin());
    }
    const size_t needed = ParameterCount(code);
    // Must come before the clip bounds and the copy loop, which index the values without a further
    // check. Surplus values are ignored.
    if (values.size() < needed) {
        return Refuse(code, "needs " + std::to_string(needed) + " parameters in id 10");
    }
    if (code == kReLU && convolution) {
        activation->fused_code = kFusedReLU;
        return Status();
    }
    if (code == kClip && convolution) {
        const std::vector<float> bounds = GetFloatList(param_dict, 10);
        // The match is exact: 0 and 6 become the layer's own ReLU6, while 0 and 1 go on to a
        // separate Clip layer.
        if (bounds[0] == 0.0f && bounds[1] == 6.0f) {
            activation->fused_code = kFusedReLU6;
            return Status();
        }
    }
    // Indexed by ncnn code. The empty names stand for none and mish, which have both returned
    // above. Leaky ReLU shares the ReLU layer and differs only by the slope passed as its id 0.
    static const char* const kLayerNames[] = {"", "ReLU", "ReLU", "Clip", "Sigmoid", "", "HardSwish"};
    activation->layer_type = kLayerNames[code];
    for (size_t i = 0; i < needed; ++i) {
        // The array's values become the new layer's ids from 0 up: a clip array 2,-1,1 gives id 0
        // the text -1 and id 1 the text 1.
        activation->layer_params[static_cast<int>(i)] = values[i];
    }
    return Status();
}

}  // namespace ncnn
}  // namespace krni
