#ifndef NIMBO_TESTS_TEMPLATE_MODEL_TEST_COMPONENTS_H_
#define NIMBO_TESTS_TEMPLATE_MODEL_TEST_COMPONENTS_H_

// A component holding a record, a position and a converted enumeration, as
// the component classes built on this base do; and delegates that record
// what they hear.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "template/model/zuf_component.h"
#include "template/model/zuf_position.h"
#include "template/model/zuf_string_converters.h"
#include "template/model/zuf_vec3.h"

#define ZUF_TEST_TINT_PROPERTIES(P)                                                                     \
    P(float, strength, Strength, 0.25f)                                                                 \
    P(std::int64_t, mode, Mode, 1, jsonmodel::convertWith<ZUFBlendModeTypeStringConverter>())          \
    P(std::shared_ptr<ZUFVec3>, offset, Offset, std::make_shared<ZUFVec3>())                           \
    P(std::shared_ptr<ZUFPosition>, anchor, Anchor, std::make_shared<ZUFPosition>())                   \
    P(std::vector<std::shared_ptr<ZUFVec3>>, samples, Samples, {})                                      \
    P(nlohmann::json, weights, Weights, nlohmann::json::array(), jsonmodel::numberArray())

class ZUFTestTint : public ZUFComponent {
    ZUF_COMPONENT_DECLARE(ZUF_TEST_TINT_PROPERTIES)
};

struct HeardChange {
    std::string name;
    ZUFValue value;
    std::string seenType;  // what the component answered during the call
    bool pausedDuringCall;
};

class SpyPlatformDelegate : public ZUFComponentPlatformChangeDelegate {
public:
    std::vector<HeardChange> heard;
    void onZUFComponentPlatformChange(ZUFComponentBase& component, const std::string& name,
                                      const ZUFValue& value) override {
        auto* c = dynamic_cast<ZUFComponent*>(&component);
        heard.push_back({name, value, component.type(), c && c->paused()});
    }
};

class SpyMonitor : public ZUFComponentRegisterSDKChangeMonitorDelegate {
public:
    std::vector<std::string> heard;  // "register" / "unregister"
    void onZUFComponentRegisterSDKComponentChangeMonitor(ZUFComponentBase&) override { heard.push_back("register"); }
    void onZUFComponentUnregisterSDKComponentChangeMonitor(ZUFComponentBase&) override {
        heard.push_back("unregister");
    }
};

class SpySDKDelegate : public ZUFComponentSDKChangeDelegate {
public:
    std::vector<std::shared_ptr<ZUFComponentBase>> heard;
    void onZUFComponentSDKChange(const std::shared_ptr<ZUFComponentBase>& component) override {
        heard.push_back(component);
    }
};

// ---- class tables -------------------------------------------------------

// A template class with entries its new objects must write: the defaults
// that are not 0, NO or empty and the keys whose spelling documents fix.
// Components also name their "type"; records must not.
struct ZUFClassCase {
    const jsonmodel::ClassInfo& cls;
    const char* defaults;  // a JSON object
};

// Each class is registered under its name, is a component exactly when its
// defaults name a "type", and a new object writes those entries and one key
// per property (plus "type").
void expectNewObjectsWriteTheirDefaults(const std::vector<ZUFClassCase>& classes);
// A new object read back from its JSON (components through ZUFComponent, so
// "type" must choose the class), copied and unarchived equals the original.
void expectNewObjectsRoundTrip(const std::vector<ZUFClassCase>& classes);

// A setter called on a new component with a spy delegate must report once,
// with this name and value.
struct ZUFSetCase {
    std::shared_ptr<ZUFComponent> component;
    std::function<void(ZUFComponent&)> set;
    const char* name;
    ZUFValue value;
};
#define ZUF_SET(Class, call) \
    std::make_shared<Class>(), [&](ZUFComponent& c) { static_cast<Class&>(c).call; }
void expectSettersReport(const std::vector<ZUFSetCase>& cases);

#endif  // NIMBO_TESTS_TEMPLATE_MODEL_TEST_COMPONENTS_H_
