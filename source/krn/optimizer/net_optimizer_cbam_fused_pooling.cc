/*
 * Scans the layer list once and merges a global average pooling with a global max pooling that
 * reads the same blob. For an average pooling, Optimize looks a few positions ahead for a partner,
 * writes one fused layer in the average pooling's slot and remembers the partner's index, so the
 * scan drops it on arrival. The new list replaces the structure's list only at the end. Blob names
 * are kept, so readers of either result need no change.
 */
#include "krn/optimizer/net_optimizer_cbam_fused_pooling.h"

#include <memory>
#include <set>
#include <vector>

#include "krn/interpreter/layer_param/pooling_layer_param.h"
#include "krn/optimizer/net_optimizer_manager.h"
#include "krn/optimizer/net_optimizer_names.h"
#include "krn/optimizer/net_optimizer_utils.h"

namespace krni {
namespace optimizer {

namespace {

constexpr int kCbamDeviceType = 0x1020;
constexpr int kMaxPooling = 0;
constexpr int kAvgPooling = 1;
// How far after the average pooling the max pooling may stand.
constexpr int kPairWindow = 4;

// A pooling over the whole input extent ([0, 0] as the model gives it) of
// the given kind. Both must be global: the fused layer writes (N, C, 1, 1).
bool IsGlobalPooling(const LayerInfo& layer, int pool_type) {
    // The cast gives null for absent parameters or those of another type, which the test below
    // turns into false.
    auto* param = dynamic_cast<PoolingLayerParam*>(layer.param.get());
    return layer.type == LAYER_POOLING && param && param->pool_type == pool_type &&
           param->kernels == std::vector<int>{0, 0} && !layer.inputs.empty() && !layer.outputs.empty();
}

}  // namespace

std::string NetOptimizerCbamFusedPooling::Strategy() {
    return kNetOptimizerCbamFusedPooling;
}

bool NetOptimizerCbamFusedPooling::IsSupported(const NetworkConfig& config) {
    return static_cast<int>(config.device_type) == kCbamDeviceType;
}

Status NetOptimizerCbamFusedPooling::Optimize(NetStructure* structure, NetResource* resource) {
    RETURN_ON_NULL_STRUCTURE(structure);
    const std::vector<std::shared_ptr<LayerInfo>> layers = structure->layers;
    const int count = static_cast<int>(layers.size());
    if (count <= 3) {
        return Status();
    }
    std::set<int> consumed;
    std::vector<std::shared_ptr<LayerInfo>> fused_layers;
    for (int i = 0; i < count; ++i) {
        if (consumed.count(i) > 0) {
            continue;
        }
        const std::shared_ptr<LayerInfo>& avg = layers[i];
        int match = -1;
        if (IsGlobalPooling(*avg, kAvgPooling)) {
            // With i = 2 the search covers positions 3 to 6, cut short by the end of the list, and
            // stops at the first match; a max pooling already taken by an earlier average pooling
            // is passed over.
            for (int j = i + 1; j < count && j <= i + kPairWindow && match < 0; ++j) {
                if (consumed.count(j) == 0 && IsGlobalPooling(*layers[j], kMaxPooling) &&
                    layers[j]->inputs[0] == avg->inputs[0]) {
                    match = j;
                }
            }
        }
        if (match < 0) {
            fused_layers.push_back(avg);
            continue;
        }
        const LayerInfo& max = *layers[match];
        auto fused = std::make_shared<LayerInfo>();
        fused->type = LAYER_CBAM_FUSED_POOLING;
        fused->type_str = "CbamFusedPooling";
        fused->name = max.name;
        fused->inputs = max.inputs;
        fused->outputs = {avg->outputs[0], max.outputs[0]};
        // The parameters are shared, not copied, so the fused layer's pool_type still reads as max
        // pooling.
        fused->param = max.param;
        fused_layers.push_back(fused);
        consumed.insert(match);
    }
    structure->layers = fused_layers;
    return Status();
}

static NetOptimizerRegister<NetOptimizerCbamFusedPooling> g_net_optimizer_cbam_fused_pooling(1);

}  // namespace optimizer
}  // namespace krni
