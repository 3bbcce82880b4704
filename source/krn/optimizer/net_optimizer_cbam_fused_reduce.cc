/*
 * Walks the layer list with a cursor and collapses an adjacent triple of channel mean, channel max
 * and their Concat into one layer. IsCbamReduce decides on the three layers starting at the
 * cursor; on a match the cursor jumps past them, otherwise one layer is copied and it moves by
 * one. The fused layer writes the Concat's output blob, so later layers keep their inputs. The
 * structure receives the new list at the end.
 */
#include "krn/optimizer/net_optimizer_cbam_fused_reduce.h"

#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/concat_layer_param.h"
#include "krn/interpreter/layer_param/reduce_layer_param.h"
#include "krn/optimizer/net_optimizer_manager.h"
#include "krn/optimizer/net_optimizer_names.h"
#include "krn/optimizer/net_optimizer_utils.h"

namespace krni {
namespace optimizer {

namespace {

constexpr int kCbamReduceDeviceType = 0x1020;

// A channel reduction that keeps the axis: the fused layer writes two
// channels, which only a kept axis gives after the Concat.
bool IsChannelReduce(const LayerInfo& layer, LayerType type) {
    // The axes must be exactly {1}: a reduction over {1, 2}, or one that gives the axis as a
    // negative number, does not match.
    auto* param = dynamic_cast<ReduceLayerParam*>(layer.param.get());
    return layer.type == type && param && param->axes == std::vector<int>{1} && param->keep_dims != 0 &&
           !layer.inputs.empty() && layer.outputs.size() == 1;
}

// Reads layers[a] to layers[a + 2], so the caller must keep a below the layer count minus 2.
bool IsCbamReduce(const NetStructure& structure, const std::vector<std::shared_ptr<LayerInfo>>& layers, int a) {
    const LayerInfo& mean = *layers[a];
    const LayerInfo& max = *layers[a + 1];
    const LayerInfo& concat = *layers[a + 2];
    auto* concat_param = dynamic_cast<ConcatLayerParam*>(concat.param.get());
    if (!IsChannelReduce(mean, LAYER_REDUCE_MEAN) || !IsChannelReduce(max, LAYER_REDUCE_MAX) ||
        concat.type != LAYER_CONCAT || !concat_param || concat_param->axis != 1) {
        return false;
    }
    // Exactly (mean, max): a third Concat input would be lost by the fused layer,
    // and so would a reduction result that something else reads.
    return max.inputs[0] == mean.inputs[0] &&
           concat.inputs == std::vector<std::string>{mean.outputs[0], max.outputs[0]} &&
           !IsBlobUsedAfter(structure, layers, a + 2, mean.outputs[0]) &&
           !IsBlobUsedAfter(structure, layers, a + 2, max.outputs[0]);
}

}  // namespace

std::string NetOptimizerCbamFusedReduce::Strategy() {
    return kNetOptimizerCbamFusedReduce;
}

bool NetOptimizerCbamFusedReduce::IsSupported(const NetworkConfig& config) {
    return static_cast<int>(config.device_type) == kCbamReduceDeviceType;
}

Status NetOptimizerCbamFusedReduce::Optimize(NetStructure* structure, NetResource* resource) {
    RETURN_ON_NULL_STRUCTURE(structure);
    const std::vector<std::shared_ptr<LayerInfo>> layers = structure->layers;
    const int count = static_cast<int>(layers.size());
    if (count < 4) {
        return Status();
    }
    std::vector<std::shared_ptr<LayerInfo>> fused_layers;
    int a = 0;
    while (a < count - 2) {
        if (!IsCbamReduce(*structure, layers, a)) {
            fused_layers.push_back(layers[a]);
            ++a;
            continue;
        }
        const LayerInfo& concat = *layers[a + 2];
        auto fused = std::make_shared<LayerInfo>();
        fused->type = LAYER_CBAM_FUSED_REDUCE;
        fused->type_str = "CbamFusedReduce";
        fused->name = concat.name;
        fused->inputs = layers[a]->inputs;
        fused->outputs = concat.outputs;
        // The fused layer carries the Concat's parameters; those of the two reductions are not
        // kept.
        fused->param = concat.param;
        fused_layers.push_back(fused);
        a += 3;
    }
    // Copies what the loop did not reach. With five layers and a match at 1, a ends at 4 and layer
    // 4 is added here; with no match a ends at 3 and layers 3 and 4 are.
    fused_layers.insert(fused_layers.end(), layers.begin() + a, layers.end());
    structure->layers = fused_layers;
    return Status();
}

static NetOptimizerRegister<NetOptimizerCbamFusedReduce> g_net_optimizer_cbam_fused_reduce(1);

}  // namespace optimizer
}  // namespace krni
