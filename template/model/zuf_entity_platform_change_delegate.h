#ifndef TEMPLATE_MODEL_ZUF_ENTITY_PLATFORM_CHANGE_DELEGATE_H_
#define TEMPLATE_MODEL_ZUF_ENTITY_PLATFORM_CHANGE_DELEGATE_H_

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

class ZUFComponent;
class ZUFComponentBase;
class ZUFEntity;

// Editing side of a template tree: hears component changes and the tree's
// structural changes. Set on the root, it reaches every entity below. Methods
// do nothing unless overridden.
class ZUFEntityPlatformChangeDelegate {
public:
    virtual ~ZUFEntityPlatformChangeDelegate() = default;
    // `component` (naming `entity` as its delegate) stored a new value;
    // `updatedProperties` is {property name: new value in JSON form}.
    virtual void onZUFEntityPlatformUpdateComponent(ZUFComponentBase& component,
                                                    const nlohmann::json& updatedProperties, ZUFEntity& entity) {}
    // `child` is being attached at `index` below `parent` (not yet in its children).
    virtual void onZUFEntityPlatformAddEntity(ZUFEntity& child, std::int32_t index, ZUFEntity& parent) {}
    // `child` is being detached (still in its parent's children).
    virtual void onZUFEntityPlatformRemoveEntity(ZUFEntity& child) {}
    // `component` is being added to `entity` (not yet held).
    virtual void onZUFEntityPlatformAddComponent(ZUFComponent& component, ZUFEntity& entity) {}
    // `component` is being removed from `entity` (still held).
    virtual void onZUFEntityPlatformRemoveComponent(ZUFComponent& component, ZUFEntity& entity) {}
};

#endif  // TEMPLATE_MODEL_ZUF_ENTITY_PLATFORM_CHANGE_DELEGATE_H_
