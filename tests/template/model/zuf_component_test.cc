/*
 * Checks the component base against its three delegates and the JSON mapper: what a setter
 * reports, how a document's "type" picks the class to build, what is written out and how an SDK
 * update is handed on. The spies append what they receive to a `heard` list, so a test drives a
 * component and then reads that list in call order. A spy has to be attached before the calls it
 * should record, because earlier assignments are not replayed. The component does not keep its
 * delegates alive, so the test must.
 */
#include "template/model/zuf_component.h"

#include <gtest/gtest.h>

#include "platform/jsonmodel/json_model_mapper.h"
#include "template/model/zuf_component_pare.h"
#include "test_components.h"

namespace {

using nlohmann::json;

TEST(ZUFComponent, StartsWithItsDefaults) {
    ZUFComponent component;
    EXPECT_TRUE(component.enabled());
    EXPECT_TRUE(component.needReload());
    EXPECT_FALSE(component.paused());
    EXPECT_EQ(component.componentID(), 0);
    EXPECT_EQ(component.entityId(), 0);
    EXPECT_FALSE(component.platformChangeDelegate());
    EXPECT_FALSE(component.sdkChangeDelegate());
    EXPECT_FALSE(component.registerSDKChangeMonitorDelegate());
}

TEST(ZUFComponent, StandardSetterStoresThenReportsEveryAssignment) {
    auto spy = std::make_shared<SpyPlatformDelegate>();
    ZUFComponent component;
    component.setPaused(true);  // no delegate yet: nothing heard
    component.setPlatformChangeDelegate(spy);
    component.setPaused(true);
    // Assigning the value it already has still counts: the setter does not compare old and new, so
    // the two calls after attaching give two reports.
    component.setPaused(true);
    ASSERT_EQ(spy->heard.size(), 2u);
    EXPECT_EQ(spy->heard[0].name, "paused");
    // True only if the setter stored the value before calling the delegate, so a delegate may read
    // the component while it handles the report.
    EXPECT_TRUE(spy->heard[0].pausedDuringCall);
    EXPECT_EQ(std::get<bool>(spy->heard[0].value), true);
    EXPECT_EQ(spy->heard[0].seenType, "Component");
}

TEST(ZUFComponent, ReportsEachKindBoxedByItsKind) {
    auto spy = std::make_shared<SpyPlatformDelegate>();
    auto tint = std::make_shared<ZUFTestTint>();
    tint->setPlatformChangeDelegate(spy);
    auto offset = std::make_shared<ZUFVec3>();
    // Each setter on tint below adds one report, so the call order fixes the indices checked
    // later: componentID at 0, strength at 1, the two mode calls at 2 and 3, and so on to anchor
    // at 7.
    tint->setComponentID(5);
    tint->setStrength(2.5f);
    tint->setMode(2);
    tint->setMode(99);
    tint->setOffset(offset);
    tint->setSamples({offset});
    tint->setWeights({1, 2.5});
    tint->setAnchor(nullptr);
    offset->setX(4.0f);  // a record reports nothing
    ASSERT_EQ(spy->heard.size(), 8u);
    EXPECT_EQ(std::get<std::int64_t>(spy->heard[0].value), 5);
    EXPECT_EQ(std::get<float>(spy->heard[1].value), 2.5f);
    EXPECT_EQ(std::get<std::string>(spy->heard[2].value), "multiply");
    EXPECT_EQ(std::get<std::string>(spy->heard[3].value), "99");
    EXPECT_EQ(std::get<std::shared_ptr<ZUFSerializable>>(spy->heard[4].value), offset);
    EXPECT_EQ(std::get<std::vector<std::shared_ptr<ZUFSerializable>>>(spy->heard[5].value).at(0), offset);
    EXPECT_EQ(std::get<json>(spy->heard[6].value), json::array({1, 2.5}));
    // A null object arrives as the nullptr_t alternative, not as an empty shared_ptr, so a
    // delegate that unpacks objects must test for it first.
    EXPECT_TRUE(std::holds_alternative<std::nullptr_t>(spy->heard[7].value));
    EXPECT_EQ(spy->heard[2].name, "mode");
}

TEST(ZUFComponent, DelegatesThatAreGoneHearNothing) {
    auto tint = std::make_shared<ZUFTestTint>();
    {
        // The test's own references to the three delegates end with this block; were the component
        // to own them, the check on platformChangeDelegate() further down would fail.
        auto spy = std::make_shared<SpyPlatformDelegate>();
        auto monitor = std::make_shared<SpyMonitor>();
        auto sdk = std::make_shared<SpySDKDelegate>();
        tint->setPlatformChangeDelegate(spy);
        tint->setRegisterSDKChangeMonitorDelegate(monitor);
        tint->setSdkChangeDelegate(sdk);
    }
    tint->setStrength(1.0f);
    tint->registerSDKChangeDelegate(true);
    tint->updateByJsonStringFromSDK("{}");
    tint->setSdkChangeDelegate(nullptr);
    EXPECT_FALSE(tint->platformChangeDelegate());
    EXPECT_EQ(tint->strength(), 1.0f);
}

TEST(ZUFComponent, ClassIsChosenByTypeWithinThePlace) {
    struct Case {
        json document;
        const jsonmodel::ClassInfo& asked;
        const jsonmodel::ClassInfo& expected;
    };
    const auto& component = ZUFComponent::classInfo();
    // A type counts only when it names the asked class or one derived from it: "Position" is
    // accepted under ZUFComponentBase, but "ComponentPare" under ZUFPosition is not. A type that
    // is missing, not a string, unknown or outside the asked class yields the asked class instead
    // of an error.
    const Case cases[] = {
        {{{"type", "ComponentPare"}}, component, ZUFComponentPare::classInfo()},
        {{{"type", "TestTint"}}, component, ZUFTestTint::classInfo()},
        {{{"type", "Position"}}, ZUFPosition::classInfo(), ZUFPosition::classInfo()},
        {{{"type", "ComponentPare"}}, ZUFPosition::classInfo(), ZUFPosition::classInfo()},
        {{{"type", "Position"}}, ZUFComponentBase::classInfo(), ZUFPosition::classInfo()},
        {json::object(), component, component},
        {{{"type", 7}}, component, component},
        {{{"type", "Nope"}}, component, component},
        {{{"type", "Vec3"}}, component, component},
        {{{"type", "SerializationHelper"}}, component, component},
        {{{"type", "Entity"}}, component, component},
        {{{"type", "Serializable"}}, component, component},
        {{{"type", "ComponentBase"}}, component, component},
        {{{"type", ""}}, component, component},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document.dump());
        auto made = jsonmodel::objectFromJSON(c.asked, c.document);
        ASSERT_TRUE(made);
        EXPECT_EQ(&made->modelClass(), &c.expected);
    }
    // A position place inside a component keeps to positions.
    ZUFTestTint tint;
    ASSERT_TRUE(jsonmodel::setFromJSON(tint, {{"anchor", {{"type", "ComponentPare"}, {"x", 3}}}}));
    EXPECT_EQ(&tint.anchor()->modelClass(), &ZUFPosition::classInfo());
    EXPECT_EQ(tint.anchor()->x(), 3.0f);
}

TEST(ZUFComponent, WritesItsTypeAndNoDelegates) {
    ZUFTestTint tint;
    tint.setPlatformChangeDelegate(std::make_shared<SpyPlatformDelegate>());
    tint.setMode(3);
    const json written = jsonmodel::toJSONObject(tint);
    EXPECT_EQ(written["type"], "TestTint");
    EXPECT_EQ(written["mode"], "screen");
    EXPECT_EQ(written["anchor"]["type"], "Position");
    // The names come from the base's list, so a subclass such as ZUFTestTint has to leave them out
    // too, even with a platform delegate attached.
    for (const auto& name : ZUFComponentBase::modelPropertyBlacklist()) EXPECT_FALSE(written.contains(name));
    EXPECT_EQ(jsonmodel::toJSONObject(ZUFComponentBase())["type"], "");
    EXPECT_EQ(jsonmodel::toJSONObject(ZUFComponentPare())["type"], "ComponentPare");
    EXPECT_EQ(ZUFComponent::classType(), "Component");
}

TEST(ZUFComponent, ReadsConvertedNamesWithoutReporting) {
    auto spy = std::make_shared<SpyPlatformDelegate>();
    ZUFTestTint tint;
    tint.setPlatformChangeDelegate(spy);
    // The rows share one tint, so order matters: 12, stored by the fourth row, is what the
    // floating-point, null and array rows must leave untouched. Names match by exact case, so
    // "Overlay" is unknown and reads as 0.
    const std::pair<json, std::int64_t> cases[] = {
        {"overlay", 4}, {"7", 7}, {"Overlay", 0}, {12, 12}, {2.0, 12}, {nullptr, 12}, {json::array(), 12}};
    for (const auto& [value, mode] : cases) {
        ASSERT_TRUE(jsonmodel::setFromJSON(tint, {{"mode", value}}));
        EXPECT_EQ(tint.mode(), mode) << value.dump();
    }
    ASSERT_TRUE(jsonmodel::setFromJSON(tint, json::object()));
    EXPECT_EQ(tint.mode(), 12);  // an absent key keeps the value
    EXPECT_TRUE(spy->heard.empty());
}

TEST(ZUFComponent, SdkDelegateChangesReachTheMonitor) {
    auto monitor = std::make_shared<SpyMonitor>();
    auto first = std::make_shared<SpySDKDelegate>();
    auto second = std::make_shared<SpySDKDelegate>();
    ZUFComponent component;
    component.setSdkChangeDelegate(first);  // no monitor: nothing
    component.setSdkChangeDelegate(nullptr);
    component.setRegisterSDKChangeMonitorDelegate(monitor);
    EXPECT_TRUE(monitor->heard.empty());  // no SDK delegate yet
    // Only the step from no SDK delegate to one registers, and only the step back to none
    // unregisters.
    component.setSdkChangeDelegate(first);
    component.setSdkChangeDelegate(second);  // replace: nothing
    component.setSdkChangeDelegate(nullptr);
    EXPECT_EQ(monitor->heard, (std::vector<std::string>{"register", "unregister"}));
}

TEST(ZUFComponent, MovingBetweenMonitorsTellsBothWhileFollowed) {
    auto a = std::make_shared<SpyMonitor>();
    auto b = std::make_shared<SpyMonitor>();
    auto sdk = std::make_shared<SpySDKDelegate>();
    ZUFComponent component;
    component.setRegisterSDKChangeMonitorDelegate(a);
    component.setRegisterSDKChangeMonitorDelegate(b);  // not followed: nothing
    component.setRegisterSDKChangeMonitorDelegate(a);
    EXPECT_TRUE(a->heard.empty() && b->heard.empty());

    component.setSdkChangeDelegate(sdk);
    component.setRegisterSDKChangeMonitorDelegate(a);  // the same monitor: nothing
    // While followed, a move is an unregister on the old monitor and a register on the new one;
    // moving to null in the next call only unregisters b.
    component.setRegisterSDKChangeMonitorDelegate(b);
    component.setRegisterSDKChangeMonitorDelegate(nullptr);
    EXPECT_EQ(a->heard, (std::vector<std::string>{"register", "unregister"}));
    EXPECT_EQ(b->heard, (std::vector<std::string>{"register", "unregister"}));
}

TEST(ZUFComponent, SdkUpdatesPassANewObjectAndLeaveTheReceiver) {
    auto sdk = std::make_shared<SpySDKDelegate>();
    auto platform = std::make_shared<SpyPlatformDelegate>();
    ZUFComponent component;
    component.setSdkChangeDelegate(sdk);
    component.setPlatformChangeDelegate(platform);
    // The receiver acts only as a parser here: it builds a new object, with the class taken from
    // "type", and hands it to the SDK delegate.
    component.updateByJsonStringFromSDK(R"({"type": "TestTint", "paused": true, "strength": 2})");
    // Text that does not parse still calls the delegate, with null, so an SDK delegate must accept
    // a null object.
    component.updateByJsonStringFromSDK(R"({"paused": tru)");
    component.updateByJsonStringFromSDK(R"({"type": "Vec3", "enabled": false})");
    ASSERT_EQ(sdk->heard.size(), 3u);
    auto tint = std::dynamic_pointer_cast<ZUFTestTint>(sdk->heard[0]);
    ASSERT_TRUE(tint);
    EXPECT_TRUE(tint->paused());
    EXPECT_EQ(tint->strength(), 2.0f);
    EXPECT_EQ(sdk->heard[1], nullptr);
    EXPECT_EQ(&sdk->heard[2]->modelClass(), &ZUFComponent::classInfo());
    // The receiver has delegates and the fresh component has none, so equality here rests on the
    // model properties alone.
    EXPECT_TRUE(jsonmodel::isEqualModel(component, ZUFComponent()));
    EXPECT_TRUE(platform->heard.empty());
}

}  // namespace
