/*
 * Turns the messages of an entity into plain lists that a test can compare in one step. The
 * delegate spy keeps component updates with their JSON and writes tree changes as text, where "add
 * 2@0#1!" means child 2 under entity 0 at index 1. A closing "!" says that the tree already showed
 * the change when the message came: the child or component was found in its place, or, for a
 * removed component, no longer found. The monitor spy notes only component types as they are
 * registered and unregistered.
 */
#ifndef NIMBO_TESTS_TEMPLATE_MODEL_ENTITY_SPIES_H_
#define NIMBO_TESTS_TEMPLATE_MODEL_ENTITY_SPIES_H_

// Entity delegates that record what they hear, one line per message.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "template/model/zuf_component.h"
#include "template/model/zuf_entity.h"

class SpyEntityDelegate : public ZUFEntityPlatformChangeDelegate {
public:
    // The pointers do not own anything, so a test must keep the component and the entity alive
    // while it looks at them.
    struct Update {
        ZUFComponentBase* component;
        nlohmann::json properties;
        ZUFEntity* entity;
    };
    std::vector<Update> updates;
    std::vector<std::string> events;  // "add 2@0", "remove 2", "+Camera@2", "-Camera@2"

    void onZUFEntityPlatformUpdateComponent(ZUFComponentBase& component, const nlohmann::json& properties,
                                            ZUFEntity& entity) override {
        updates.push_back({&component, properties, &entity});
    }
    void onZUFEntityPlatformAddEntity(ZUFEntity& child, std::int32_t index, ZUFEntity& parent) override {
        events.push_back("add " + std::to_string(child.id()) + "@" + std::to_string(parent.id()) + "#" +
                         std::to_string(index) + (parent.indexForChild(child.shared_from_this()) < 0 ? "" : "!"));
    }
    void onZUFEntityPlatformRemoveEntity(ZUFEntity& child) override {
        events.push_back("remove " + std::to_string(child.id()));
    }
    void onZUFEntityPlatformAddComponent(ZUFComponent& component, ZUFEntity& entity) override {
        events.push_back("+" + component.type() + "@" + std::to_string(entity.id()) +
                         (entity.componentByType(component.type()).get() == &component ? "!" : ""));
    }
    void onZUFEntityPlatformRemoveComponent(ZUFComponent& component, ZUFEntity& entity) override {
        events.push_back("-" + component.type() + "@" + std::to_string(entity.id()) +
                         (entity.componentByType(component.type()).get() == &component ? "" : "!"));
    }
};

class SpyEntityMonitor : public ZUFEntityRegisterSDKChangeMonitorDelegate {
public:
    std::vector<std::string> heard;  // "+Type" register, "-Type" unregister
    void onZUFEntityRegisterSDKComponentChangeMonitor(ZUFComponent& component) override {
        heard.push_back("+" + component.type());
    }
    void onZUFEntityUnregisterSDKComponentChangeMonitor(ZUFComponent& component) override {
        heard.push_back("-" + component.type());
    }
};

#endif  // NIMBO_TESTS_TEMPLATE_MODEL_ENTITY_SPIES_H_
