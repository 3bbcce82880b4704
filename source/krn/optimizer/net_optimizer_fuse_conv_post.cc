/*
 * Moves an activation into the convolution directly before it by setting a code in the
 * convolution's parameters. IsSupported picks the foldable layer types for the device and Optimize
 * looks them up, so the two must run in that order for one configuration. Optimize scans
 * neighbours, either copying layers to a new list or leaving folded ones out while the
 * convolution's record takes over their output name. The records are shared with the structure and
 * change in place.
 */
#include "krn/optimizer/net_optimizer_fuse_conv_post.h"

#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/optimizer/net_optimizer_manager.h"
#include "krn/optimizer/net_optimizer_names.h"
#include "krn/optimizer/net_optimizer_utils.h"

namespace krni {
namespace optimizer {

namespace {

constexpr int kActivationReLU = 1;
constexpr int kActivationReLU6 = 2;
constexpr int kActivationSigmoidMul = 256;
constexpr int kNpuNetworkType = 0x1000;

// The activation layer reads exactly the convolution's output.
bool ReadsOnly(const LayerInfo& layer, const std::string& blob) {
    return layer.inputs.size() == 1 && layer.inputs[0] == blob;
}

}  // namespace

std::string NetOptimizerFuseConvPost::Strategy() {
    return kNetOptimizerFuseConvPost;
}

bool NetOptimizerFuseConvPost::IsSupported(const NetworkConfig& config) {
    // Cleared first: entries of another device type must not leak into this run.
    activation_type_map_.clear();
    switch (static_cast<int>(config.device_type)) {
        case 0x0:
        case 0x20:
        case 0x1000:
        case 0x1010:
            activation_type_map_[LAYER_RELU] = kActivationReLU;
            activation_type_map_[LAYER_RELU6] = kActivationReLU6;
            activation_type_map_[LAYER_SIGMOID] = kActivationSigmoidMul;
            return true;
        case 0x10:
            if (static_cast<int>(config.network_type) == kNpuNetworkType) {
                return false;
            }
            activation_type_map_[LAYER_RELU] = kActivationReLU;
            activation_type_map_[LAYER_RELU6] = kActivationReLU6;
            return true;
        case 0x1060:
        case 0x1070:
            activation_type_map_[LAYER_RELU] = kActivationReLU;
            return true;
        default:
            return false;
    }
}

Status NetOptimizerFuseConvPost::Optimize(NetStructure* structure, NetResource* resource) {
    RETURN_ON_NULL_STRUCTURE(structure);
    const std::vector<std::shared_ptr<LayerInfo>> layers = structure->layers;
    const int count = static_cast<int>(layers.size());
    if (count < 2) {
        return Status();
    }

    std::vector<std::shared_ptr<LayerInfo>> fused_layers = {layers[0]};
    int i = 1;
    while (i < count) {
        const std::shared_ptr<LayerInfo>& cur = layers[i];
        const std::shared_ptr<LayerInfo>& prev = layers[i - 1];
        auto* conv = dynamic_cast<ConvLayerParam*>(prev->param.get());
        auto found = activation_type_map_.find(cur->type);
        if (found == activation_type_map_.end() || !conv || prev->outputs.empty() ||
            !ReadsOnly(*cur, prev->outputs[0])) {
            fused_layers.push_back(cur);
            ++i;
            continue;
        }
        const int code = found->second;
        // A reference into prev->outputs, so it must not be read after that vector is assigned
        // below.
        const std::string& conv_out = prev->outputs[0];
        std::shared_ptr<LayerInfo> tail = cur;
        int t = i;
        // The Mul must list the convolution's output first and the Sigmoid's second; with the
        // operands swapped the pair stays unfolded.
        if (code == kActivationSigmoidMul) {
            // Only sigmoid(x) * x folds; a lone Sigmoid stays.
            const bool pair = !cur->outputs.empty() && i + 1 < count && layers[i + 1]->type == LAYER_MUL &&
                              layers[i + 1]->inputs == std::vector<std::string>{conv_out, cur->outputs[0]};
            if (!pair) {
                fused_layers.push_back(cur);
                ++i;
                continue;
            }
            tail = layers[i + 1];
            t = i + 1;
        }

        // The search starts after t, because for a pair the Mul at t reads the convolution's
        // output itself. A convolution that already has an activation takes no second one, and a
        // quantized one takes only ReLU and ReLU6.
        const bool refused = IsBlobUsedAfter(*structure, layers, t, conv_out) || conv->activation_type != 0 ||
                             (conv->quantized && code != kActivationReLU && code != kActivationReLU6);
        if (refused) {
            for (int k = i; k <= t; ++k) {
                fused_layers.push_back(layers[k]);
            }
        } else {
            conv->activation_type = code;
            prev->outputs = tail->outputs;
        }
        // With the convolution at 0, Sigmoid at 1 and Mul at 2, t is 2 and the scan goes on at 3.
        // The predecessor there is the Mul, so a further activation is compared with the Mul, not
        // with the convolution.
        i = t + 1;
    }
    structure->layers = fused_layers;
    return Status();
}

static NetOptimizerRegister<NetOptimizerFuseConvPost> g_net_optimizer_fuse_conv_post(1);

}  // namespace optimizer
}  // namespace krni
