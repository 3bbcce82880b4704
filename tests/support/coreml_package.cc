/*
 * Builds a tiny compiled CoreML package on disk from two JSON texts, and the config that selects
 * the CoreML network; blob names such as "conv_out" have to agree between the layer list and the
 * shape table.
 */
#include "support/coreml_package.h"

#include <filesystem>

namespace nimbo_test {

std::string CoreMLNetText() {
    return R"({"storage": "model.espresso.weights", "layers": [)"
           R"({"type": "convolution", "name": "conv", "bottom": "data", "top": "conv_out"},)"
           R"({"type": "softmax", "name": "softmax", "bottom": "conv_out", "top": "prob"}]})";
}

// Only the "data" entry follows the arguments; "conv_out" and "prob" keep 10 channels of 1x1 for
// any input size.
std::string CoreMLShapeText(int k, int h, int w) {
    return R"({"layer_shapes": {"data": {"n": 1, "k": )" + std::to_string(k) + R"(, "h": )" + std::to_string(h) +
           R"(, "w": )" + std::to_string(w) +
           R"(}, "conv_out": {"n": 1, "k": 10, "h": 1, "w": 1}, "prob": {"n": 1, "k": 10, "h": 1, "w": 1}}})";
}

krni::NetworkConfig CoreMLNetworkConfig() {
    krni::NetworkConfig config;
    config.device_type = krni::DEVICE_METAL;
    config.network_type = krni::NETWORK_TYPE_COREML;
    config.library_path = {NIMBO_METAL_LIBRARY};
    return config;
}

std::string WriteCoreMLPackage(const ScratchDir& dir, const std::string& net_text, const std::string& shape_text) {
    const std::string package = "model.mlmodelc";
    std::filesystem::create_directories(dir.File(package));
    // An empty text only skips the write: a file left by an earlier call on the same folder stays.
    if (!net_text.empty()) {
        dir.Write(package + "/model.espresso.net", net_text);
    }
    if (!shape_text.empty()) {
        dir.Write(package + "/model.espresso.shape", shape_text);
    }
    return dir.File(package);
}

}  // namespace nimbo_test
