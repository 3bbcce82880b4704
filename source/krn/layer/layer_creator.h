#ifndef KRN_LAYER_LAYER_CREATOR_H_
#define KRN_LAYER_LAYER_CREATOR_H_

#include <map>
#include <memory>

#include "krn/core/layer_type.h"
#include "krn/layer/base_layer.h"

namespace krni {

// Makes one layer class; the caller owns the layer.
class LayerCreator {
public:
    virtual ~LayerCreator() = default;
    virtual BaseLayer* CreateLayer() = 0;
};

template <typename T>
class TypeLayerCreator : public LayerCreator {
public:
    // The type is the registry key only: each layer class passes its own type
    // to BaseLayer.
    explicit TypeLayerCreator(LayerType type) : type_(type) {}
    BaseLayer* CreateLayer() override { return new T(); }
    LayerType GetType() const { return type_; }

private:
    LayerType type_;
};

typedef std::map<LayerType, std::shared_ptr<LayerCreator>> LayerCreatorMap;

// The process-wide registry, created on first use. Filled by static
// initialisers, only read afterwards.
LayerCreatorMap& GetGlobalLayerCreatorMap();

// A new layer of the registered kind, or null (nothing logged).
BaseLayer* CreateLayer(LayerType type);

// Registers T (a TypeLayerCreator) under the type; the last registration wins.
template <typename T>
class TypeLayerRegister {
public:
    explicit TypeLayerRegister(LayerType type) { GetGlobalLayerCreatorMap()[type] = std::make_shared<T>(type); }
};

}  // namespace krni

// One line at the foot of each layer file: REGISTER_LAYER(ConvLayer, LAYER_CONVOLUTION);
#define REGISTER_LAYER(layer_class, layer_type) \
    static ::krni::TypeLayerRegister<::krni::TypeLayerCreator<layer_class>> g_##layer_type##_register(layer_type)

#endif  // KRN_LAYER_LAYER_CREATOR_H_
