/*
 * Holds the registry of layer creators and makes new layers from it by type.
 */
#include "krn/layer/layer_creator.h"

#include <mutex>

namespace krni {

LayerCreatorMap& GetGlobalLayerCreatorMap() {
    // Building the map on first call lets static initialisers in other files register layers in
    // whatever order they run.
    static std::once_flag once;
    static std::shared_ptr<LayerCreatorMap> creator_map;
    std::call_once(once, [] { creator_map = std::make_shared<LayerCreatorMap>(); });
    return *creator_map;
}

BaseLayer* CreateLayer(LayerType type) {
    const LayerCreatorMap& map = GetGlobalLayerCreatorMap();
    auto it = map.find(type);
    if (it == map.end() || !it->second) {
        return nullptr;
    }
    return it->second->CreateLayer();
}

}  // namespace krni
