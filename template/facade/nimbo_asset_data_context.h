#ifndef TEMPLATE_FACADE_NIMBO_ASSET_DATA_CONTEXT_H_
#define TEMPLATE_FACADE_NIMBO_ASSET_DATA_CONTEXT_H_

// The data of a loaded asset as a host edits it: its entity tree, input
// sources and properties, and the controller it belongs to. Nothing in this
// library fills the read-only fields, so they read 0, null and null (nil).
// Every method without a comment of its own answers the empty value of its
// result (null, false) or does nothing: the rendering engine behind this
// facade is absent from this library.

#include <cstdint>
#include <memory>

#include <nlohmann/json.hpp>

#include "platform/foundation/ns_object.h"

namespace jsonmodel {
struct ClassInfo;
}  // namespace jsonmodel

class NimboController;
class ZUFEntity;

class NimboAssetDataContext : public NSObject {
public:
    // Factories: null here, so callers must test the result.
    static std::shared_ptr<NSObject> Make(const std::shared_ptr<NSObject>& asset);
    static std::shared_ptr<NSObject> Make(const std::shared_ptr<NSObject>& asset, int64_t dataType);
    // Whether components of the class (a template component class) can be
    // updated while the asset renders.
    static bool componentSupportDynamicallyUpdate(const jsonmodel::ClassInfo& componentClass);

    int64_t dataType() const { return dataType_; }
    const std::shared_ptr<ZUFEntity>& rootEntity() const { return rootEntity_; }
    const nlohmann::json& inputSources() const { return inputSources_; }
    const nlohmann::json& properties() const { return properties_; }
    // Weak: null once the controller is gone.
    std::shared_ptr<NimboController> controller() const { return controller_.lock(); }
    void setController(const std::shared_ptr<NimboController>& controller) { controller_ = controller; }

    // Editing.
    bool addNimboAsset(const std::shared_ptr<NSObject>& asset);
    bool addNimboAsset(const std::shared_ptr<NSObject>& asset, int64_t mergeType);
    std::shared_ptr<NSObject> exportNimboAsset() const;
    bool updateInputSource(const std::shared_ptr<NSObject>& inputSource, const std::shared_ptr<NSObject>& key);
    bool updateProperty(const std::shared_ptr<NSObject>& property, const std::shared_ptr<NSObject>& key);

private:
    int64_t dataType_ = 0;
    std::shared_ptr<ZUFEntity> rootEntity_;
    nlohmann::json inputSources_;
    nlohmann::json properties_;
    std::weak_ptr<NimboController> controller_;
};

#endif  // TEMPLATE_FACADE_NIMBO_ASSET_DATA_CONTEXT_H_
