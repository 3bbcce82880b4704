/*
 * Absorbs a quantized Add into the quantized 1x1 convolution directly before it. IsSupported looks
 * up the activation-folding pass and Optimize runs it before and after its own scan, so
 * IsSupported must come first for the same configuration. The scan compares each layer with its
 * predecessor: a folded Add is left out of the new list, and its output and addend move to the
 * convolution's record, which is changed in place.
 */
#include "krn/optimizer/net_optimizer_fuse_conv_add.h"

#include <vector>

#include "krn/core/net_structure_queries.h"
#include "krn/interpreter/layer_param/conv_layer_param.h"
#include "krn/optimizer/net_optimizer_manager.h"
#include "krn/optimizer/net_optimizer_names.h"
#include "krn/optimizer/net_optimizer_utils.h"

namespace krni {
namespace optimizer {

namespace {

// A quantized pointwise convolution: group 1, 1x1 kernel, stride 1, no pads.
ConvLayerParam* PointwiseQuantizedConv(const LayerInfo& layer) {
    auto* conv = dynamic_cast<ConvLayerParam*>(layer.param.get());
    if (!conv || !conv->quantized || conv->group != 1 || conv->kernels.size() < 2 || conv->strides.size() < 2 ||
        conv->pads.size() < 4) {
        return nullptr;
    }
    const bool pointwise = conv->kernels[0] == 1 && conv->kernels[1] == 1 && conv->strides[0] == 1 &&
                           conv->strides[1] == 1 && conv->pads[0] == 0 && conv->pads[1] == 0 && conv->pads[2] == 0 &&
                           conv->pads[3] == 0;
    return pointwise ? conv : nullptr;
}

// Only an Add of two blobs: one with a stored operand has no second input
// to move into the convolution.
bool IsFusableAdd(const LayerInfo& layer, const NetResource& resource) {
    return layer.type == LAYER_ADD && IsLayerQuantized(layer) && layer.inputs.size() == 2 &&
           resource.layer_resources.count(layer.name) == 0;
}

}  // namespace

std::string NetOptimizerFuseConvAdd::Strategy() {
    return kNetOptimizerFuseConvAdd;
}

bool NetOptimizerFuseConvAdd::IsSupported(const NetworkConfig& config) {
    const int device = static_cast<int>(config.device_type);
    if (device != 0x0 && device != 0x10 && device != 0x20) {
        return false;
    }
    // Besides giving the answer, this IsSupported call fills that pass's table of foldable
    // activations for the configuration, which its Optimize reads.
    std::shared_ptr<NetOptimizer> conv_post = NetOptimizerManager::GetNetOptimizerByName(kNetOptimizerFuseConvPost);
    conv_post_opt_ = conv_post && conv_post->IsSupported(config) ? conv_post : nullptr;
    return true;
}

Status NetOptimizerFuseConvAdd::Optimize(NetStructure* structure, NetResource* resource) {
    RETURN_ON_NULL_STRUCTURE(structure);
    if (structure->layers.size() < 2 || !GetQuantizedInfoFromNetStructure(structure)) {
        return Status();
    }
    // Before: an activation between convolution and Add folds first (fusion 2).
    if (conv_post_opt_) {
        RETURN_ON_NEQ(conv_post_opt_->Optimize(structure, resource), KRN_OK);
    }

    const NetResource& res = ResourceOrEmpty(resource);
    // Copied only now, because the activation pass above may have replaced the structure's layer
    // list.
    const std::vector<std::shared_ptr<LayerInfo>> layers = structure->layers;
    const int count = static_cast<int>(layers.size());
    std::vector<std::shared_ptr<LayerInfo>> fused_layers = {layers[0]};
    for (int i = 1; i < count; ++i) {
        const std::shared_ptr<LayerInfo>& cur = layers[i];
        const std::shared_ptr<LayerInfo>& prev = layers[i - 1];
        ConvLayerParam* conv = PointwiseQuantizedConv(*prev);
        if (!conv || prev->outputs.empty() || !IsFusableAdd(*cur, res)) {
            fused_layers.push_back(cur);
            continue;
        }
        const std::string conv_out = prev->outputs[0];
        std::vector<std::string> new_inputs = prev->inputs;
        bool reads_conv = false;
        // For a convolution reading x and writing c, Add(c, y) gives new_inputs {x, y}, one more
        // than the convolution had, while Add(c, c) leaves {x} and is kept. Since the Add directly
        // follows the convolution, y is already available at the convolution's place in the list.
        for (const std::string& input : cur->inputs) {
            if (input == conv_out) {
                reads_conv = true;
            } else {
                new_inputs.push_back(input);
            }
        }
        // Add(conv_out, conv_out) has no addend to move into the convolution.
        const bool has_addend = new_inputs.size() == prev->inputs.size() + 1;
        if (!reads_conv || !has_addend || IsBlobUsedAfter(*structure, layers, i, conv_out)) {
            fused_layers.push_back(cur);
            continue;
        }
        // The convolution is already in fused_layers and now writes the Add's blob, so later
        // readers need no change.
        prev->outputs = cur->outputs;
        prev->inputs = new_inputs;
        // An activation already in the convolution applies before the addend joins, hence 2.
        conv->fusion_type = conv->activation_type != 0 ? 2 : 1;
    }
    // The second activation run reads this list, so it must be installed first.
    structure->layers = fused_layers;

    // After: an activation that follows the Add folds into the convolution
    // that now produces the sum (fusion 1).
    return conv_post_opt_ ? conv_post_opt_->Optimize(structure, resource) : Status();
}

static NetOptimizerRegister<NetOptimizerFuseConvAdd> g_net_optimizer_fuse_conv_add(1);

}  // namespace optimizer
}  // namespace krni
