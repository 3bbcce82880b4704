#ifndef TEMPLATE_FACADE_NIMBO_CONTROLLER_H_
#define TEMPLATE_FACADE_NIMBO_CONTROLLER_H_

// Edits the asset an engine renders: clips, audio and text placeholders,
// entities and components.
// Every method without a comment of its own answers the empty value of its
// result (null, false, 0, an empty string) or does nothing: the rendering
// engine behind this facade is absent from this library.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/ns_object.h"
#include "platform/uikit/cg_geometry.h"
#include "template/facade/nimbo_facade_types.h"

class NimboController : public NSObject {
public:
    // Implementation and asset data.
    void setImpl(const std::shared_ptr<NSObject>& impl);
    std::shared_ptr<NSObject> impl() const;
    void resetAsset();
    std::shared_ptr<NSObject> getAssetData() const;
    void setAssetData(const std::shared_ptr<NSObject>& assetData);
    void setMaterialClipAssets(const std::shared_ptr<NSObject>& material, const std::shared_ptr<NSObject>& clipAssets);
    std::shared_ptr<NSObject> getEditableItems() const;
    // All four values 0.
    CGRect getBoundsByKey(const std::string& key) const;

    // Audio and text.
    bool hasAudio() const;
    std::shared_ptr<NSObject> getSoundEffectIDs() const;
    std::shared_ptr<NSObject> getAudioPlaceHolders() const;
    void replaceAudioAsset(const std::shared_ptr<NSObject>& audioAsset, const std::shared_ptr<NSObject>& key);
    std::shared_ptr<NSObject> getTextPlaceHolders() const;
    void setTextAsset(const std::shared_ptr<NSObject>& textAsset, const std::shared_ptr<NSObject>& key);
    std::shared_ptr<NSObject> getEditableTextUnderPoint(CGPoint point) const;

    // Entities and components.
    void updateComponent(int32_t componentId, const std::shared_ptr<NSObject>& componentJson);
    void addComponent(int32_t entityId, const std::shared_ptr<NSObject>& componentJson);
    void removeComponent(int32_t entityId, const std::shared_ptr<NSObject>& componentType);
    std::shared_ptr<NSObject> fetchComponent(int32_t componentId) const;
    void addEntity(int32_t parentId, int32_t childIndex, const std::shared_ptr<NSObject>& entityJson);
    void removeEntity(int32_t entityId);
    void setComponentUpdateCallback(const NimboBlock& callback);
    void addComponentUpdateMonitor(int32_t componentId);
    void removeComponentUpdateMonitor(int32_t componentId);
    void updateResources(const std::shared_ptr<NSObject>& resources);
    std::shared_ptr<NSObject> getEntitiesUnderPoint(CGPoint point) const;
    bool hasSpecMakeUpType(int32_t makeupType) const;
};

#endif  // TEMPLATE_FACADE_NIMBO_CONTROLLER_H_
