#ifndef TEMPLATE_MODEL_ZUF_ENTITY_H_
#define TEMPLATE_MODEL_ZUF_ENTITY_H_

// A node of the template tree: an id, ordered children and the components it
// holds (at most one per type string, in insertion order). The tree keeps ids
// unique when subtrees are attached through addChild, numbers each entity's
// components from its id (id x 1000 + 1, + 2, ...), forwards every change of
// its components to one platform delegate and carries the SDK change monitor
// down to every entity attached later.
//
// Entities are made only by init/initWithType (and by the JSON model mapper),
// so each is owned by a shared_ptr from the start and can hand itself out as
// its components' delegate. Parent and delegates are held weakly: one that is
// gone reads as null and hears nothing. Equality is identity.
//
// No locks: callers serialise access to one tree. Refused operations answer
// false (or null, or -1) and change nothing.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/jsonmodel/model.h"
#include "template/model/zuf_component_platform_change_delegate.h"
#include "template/model/zuf_component_register_sdk_change_monitor_delegate.h"
#include "template/model/zuf_entity_platform_change_delegate.h"
#include "template/model/zuf_entity_register_sdk_change_monitor_delegate.h"

namespace foundation {
class KeyedArchiver;
class KeyedUnarchiver;
}  // namespace foundation

class ZUFComponent;

class ZUFEntity : public jsonmodel::Model,
                  public ZUFComponentPlatformChangeDelegate,
                  public ZUFComponentRegisterSDKChangeMonitorDelegate,
                  public std::enable_shared_from_this<ZUFEntity> {
public:
    using Children = std::vector<std::shared_ptr<ZUFEntity>>;
    using Components = std::vector<std::shared_ptr<ZUFComponent>>;

    // Kind 0 (an identifier and a screen transform).
    static std::shared_ptr<ZUFEntity> init();
    // Id 0 with a new identifier (componentID 1); kind 0 adds a screen
    // transform, kind 1 a basic transform (componentID 2), other kinds none.
    static std::shared_ptr<ZUFEntity> initWithType(std::int64_t kind);

    ZUFEntity(const ZUFEntity&) = delete;
    ZUFEntity& operator=(const ZUFEntity&) = delete;

    static const jsonmodel::ClassInfo& classInfo();
    const jsonmodel::ClassInfo& modelClass() const override { return classInfo(); }

    // ---- identity --------------------------------------------------------
    std::int32_t id() const { return id_; }
    // Stores `id`, then gives the components id x 1000 + 1 + k in order,
    // entityId `id` and, for an identifier, its id; each is reported.
    void setId(std::int32_t id);
    bool isEqual(const ZUFEntity& other) const { return this == &other; }

    // ---- plain fields (these setters only store and keep no invariant; a
    // cycle made through them is the caller's) ----------------------------
    std::shared_ptr<ZUFEntity> parent() const { return parent_.lock(); }
    void setParent(const std::shared_ptr<ZUFEntity>& parent) { parent_ = parent; }
    const Children& children() const { return children_; }
    void setChildren(Children children);
    const Components& components() const { return components_; }
    void setComponents(Components components) { components_ = std::move(components); }

    // ---- children --------------------------------------------------------
    // The child at `index`; null when out of range.
    std::shared_ptr<ZUFEntity> childAtIndex(std::int32_t index) const;
    // Position of `child` by identity; -1 when null or not a child.
    std::int32_t indexForChild(const std::shared_ptr<ZUFEntity>& child) const;
    // Attaches `child` at `index` (== count appends): links it, renumbers its
    // subtree past the largest id of this tree (pre-order), hands it the
    // delegate and monitor, tells the platform delegate, then inserts it.
    // False when the child is null, has a parent, is this entity or its
    // root, the index is out of range, or the new ids would pass 2147483647.
    bool addChild(const std::shared_ptr<ZUFEntity>& child, std::int32_t index);
    // The linking step of addChild (all but the insertion); nothing for a
    // null child, this entity or its root.
    void onAddChild(const std::shared_ptr<ZUFEntity>& child, std::int32_t index);
    // Follows the parents up; this entity when it has none.
    std::shared_ptr<ZUFEntity> rootEntity();
    // Largest id of this entity and all below it.
    std::int32_t maxEntityID() const;
    // Gives this subtree the ids m + 1, m + 2, ... in pre-order (components
    // renumbered each) and answers the last; -1, changing nothing, when they
    // would pass 2147483647.
    std::int32_t refreshEntityIDByMaxEntityID(std::int32_t m);
    // Each unlinks the child (onRemoveChild) and then takes it out; false when
    // there is no such child.
    bool removeChildAtIndex(std::int32_t index);
    bool removeChild(const std::shared_ptr<ZUFEntity>& child);
    void removeAllChildren();
    // Removes `target` from its parent anywhere below this entity; false when
    // it is not there.
    bool removeTargetEntityRecursively(const std::shared_ptr<ZUFEntity>& target);
    // Clears the child's parent and, through its subtree, its delegate and
    // monitor (the old monitor hears an unregister per followed component),
    // then tells the platform delegate. Ids stay.
    void onRemoveChild(const std::shared_ptr<ZUFEntity>& child);

    // ---- components ------------------------------------------------------
    // The first component whose type is `type`; null when none.
    std::shared_ptr<ZUFComponent> componentByType(const std::string& type) const;
    // Numbers and links `component`, tells the platform delegate, then holds
    // it. False when null or a component of its type is held. A component
    // held elsewhere stays there too.
    bool addComponent(const std::shared_ptr<ZUFComponent>& component);
    // The linking step of addComponent (all but holding it).
    void onAddComponent(const std::shared_ptr<ZUFComponent>& component);
    // id x 1000 + 1 without components, else one more than the largest
    // componentID held (at least 1; never past the int64 maximum).
    std::int64_t generateNewComponentID() const;
    // Gives the components id x 1000 + 1 + k in order.
    void refreshComponentsID();
    // Each unlinks the component (onRemoveComponent) and then drops it; false
    // when there is no such component (or `type` is empty).
    bool removeComponent(const std::shared_ptr<ZUFComponent>& component);
    bool removeComponentByType(const std::string& type);
    void removeAllComponents();
    // Clears the component's delegate and monitor, then tells the platform
    // delegate. Its numbers stay.
    void onRemoveComponent(const std::shared_ptr<ZUFComponent>& component);

    // ---- delegates -------------------------------------------------------
    std::shared_ptr<ZUFEntityPlatformChangeDelegate> platformChangeDelegate() const {
        return platformChangeDelegate_.lock();
    }
    // Stores it here and on every entity below.
    void setPlatformChangeDelegate(const std::shared_ptr<ZUFEntityPlatformChangeDelegate>& delegate);
    std::shared_ptr<ZUFEntityRegisterSDKChangeMonitorDelegate> registerSDKChangeMonitorDelegate() const {
        return registerSDKChangeMonitorDelegate_.lock();
    }
    // Same monitor: nothing. Else the old one hears an unregister and the new
    // one a register per component with an SDK delegate, here and below.
    void setRegisterSDKChangeMonitorDelegate(const std::shared_ptr<ZUFEntityRegisterSDKChangeMonitorDelegate>& monitor);
    // With a monitor set, tells every component to (un)register with it.
    void registerComponentSDKChangeDelegate(bool registering);

    // Forwards (component, {name: value as JSON}, this) to the platform
    // delegate; a null object value is sent as null.
    void onZUFComponentPlatformChange(ZUFComponentBase& component, const std::string& variableName,
                                      const ZUFValue& newValue) override;
    // Forward a ZUFComponent's (un)registration to the monitor.
    void onZUFComponentRegisterSDKComponentChangeMonitor(ZUFComponentBase& component) override;
    void onZUFComponentUnregisterSDKComponentChangeMonitor(ZUFComponentBase& component) override;

    // ---- copying and coding ---------------------------------------------
    // Deep copy of ids, children and components, linked as a read document
    // is; no entity delegates.
    std::shared_ptr<ZUFEntity> copy() const;
    // "id", "children" and "components", nested archives for the rest.
    void encodeWithCoder(foundation::KeyedArchiver& coder) const;
    // The archived tree, linked as a read document is; null when the coder
    // holds no archive.
    static std::shared_ptr<ZUFEntity> initWithCoder(const foundation::KeyedUnarchiver& coder);

    // The only mapped names: "id", "children", "components".
    static const std::vector<std::string>& modelPropertyWhitelist();
    // After reading: each child's parent and each component's two delegates
    // become this entity. No id or number changes; no entity delegate is set.
    bool modelCustomTransformFromDictionary(const nlohmann::json& dictionary) override;

private:
    ZUFEntity() = default;
    // The mapper's factory: no identifier, no transform.
    static std::shared_ptr<jsonmodel::Model> makeBare();
    // The reading step of modelCustomTransformFromDictionary for this entity
    // and every entity below (copies and archives are read without it).
    void linkSubtree();
    void linkOwnChildrenAndComponents();
    // onAddChild with the tree's maximum already known.
    void linkChild(const std::shared_ptr<ZUFEntity>& child, std::int32_t index, std::int32_t treeMax);
    std::int64_t subtreeSize() const;
    bool holdsComponent(const ZUFComponent* component) const;

    std::int32_t id_ = 0;
    // maxEntityID of this subtree as of tree generation cachedMaxGeneration_
    // (0: none). Every change of an id or a children list anywhere starts a
    // new generation, so a stale value is never used.
    mutable std::int32_t cachedMaxEntityID_ = 0;
    mutable std::uint64_t cachedMaxGeneration_ = 0;
    std::weak_ptr<ZUFEntity> parent_;
    Children children_;
    Components components_;
    std::weak_ptr<ZUFEntityPlatformChangeDelegate> platformChangeDelegate_;
    std::weak_ptr<ZUFEntityRegisterSDKChangeMonitorDelegate> registerSDKChangeMonitorDelegate_;
};

#endif  // TEMPLATE_MODEL_ZUF_ENTITY_H_
