/*
 * Tests how the timing, animation, script and touch model classes convert to and from JSON through
 * the jsonmodel mapper. Default objects are written and compared with a table of expected keys,
 * then hand-written JSON is read back into components and plain records. A recording delegate
 * checks the name under which setters report changes, and the last test checks that the type
 * strings and record class names resolve through the registry. The tests share only the constant
 * below and can run in any order.
 */
#include <gtest/gtest.h>

#include "platform/jsonmodel/json_model_mapper.h"
#include "template/model/zuf_animation_channel_component.h"
#include "template/model/zuf_animation_controller.h"
#include "template/model/zuf_random_group.h"
#include "template/model/zuf_script.h"
#include "template/model/zuf_script_behaviors.h"
#include "template/model/zuf_time_line.h"
#include "template/model/zuf_time_offset.h"
#include "template/model/zuf_touch_component.h"
#include "template/model/zuf_transition.h"
#include "template/model/zuf_transition_event_trigger.h"
#include "template/model/zuf_transition_trigger.h"
#include "test_components.h"

namespace {

using nlohmann::json;

// Lowest signed 32-bit value, held in 64 bits. Offsets, durations and times start with it, so a
// written 0 stays distinct from a value that was not given.
constexpr std::int64_t kUnset = -2147483648LL;

// Own keys of each new component or record as written.
TEST(ZUFTimingComponents, DefaultsAsWritten) {
    // The base pointer lets one table mix components with plain records. The own part holds just
    // the keys to compare, not the whole output.
    struct Case {
        std::shared_ptr<ZUFSerializable> object;
        json own;
    };
    // Empty lists are spelled json::array() because empty braces would build a JSON null, which
    // does not equal an empty array.
    const Case cases[] = {
        {std::make_shared<ZUFTimeOffset>(),
         {{"startOffset", kUnset},
          {"endOffset", kUnset},
          {"duration", kUnset},
          {"loopCount", 0},
          {"visibleWhileOverTime", false},
          {"type", "TimeOffset"}}},
        {std::make_shared<ZUFTransition>(),
         {{"firstIndex", 0}, {"lastIndex", 1}, {"duration", 0}, {"scaleMode", 1}, {"renderType", 0}, {"src", ""}}},
        {std::make_shared<ZUFRandomGroup>(),
         {{"randomType", 1}, {"weights", json::array()}, {"selections", json::array()}}},
        {std::make_shared<ZUFTransitionEventTrigger>(),
         {{"event", ""},
          {"startOffset", kUnset},
          {"timeOffsetType", 0},
          {"transitionEventInfos", json::array()},
          {"type", "TransitionEventTrigger"}}},
        {std::make_shared<ZUFTransitionEventInfos>(), {{"selectionID", 0}, {"timeOffset", 0}, {"timeOffsetType", 2}}},
        {std::make_shared<ZUFTimeLine>(),
         {{"type", ""},
          {"entityID", -1},
          {"range", {{"startTime", kUnset}, {"duration", kUnset}}},
          {"time", kUnset},
          {"event", ""}}},
        {std::make_shared<ZUFScript>(),
         {{"scriptPath", ""}, {"aiRequire", json::array()}, {"dataRequire", json::array()}, {"entityIDOffset", 0}}},
        {std::make_shared<ZUFScriptBehaviors>(), {{"behaviorProperties", json::array()}}},
        {std::make_shared<ZUFTransitionTrigger>(), {{"threshold", 0}, {"type", "TransitionTrigger"}}},
        {std::make_shared<ZUFAnimationChannelComponent>(),
         {{"animation_channels_", json::array()}, {"type", "AnimationChannelComponent"}}},
        {std::make_shared<ZUFAnimationChannel>(),
         {{"channel_name_", ""}, {"transform_target_", 0}, {"transform_type_", 0}, {"sampler_path_", ""}}},
        {std::make_shared<ZUFTouchComponent>(), {{"enable", false}, {"enabled", true}, {"type", "TouchComponent"}}},
    };
    for (const Case& c : cases) {
        const json written = jsonmodel::toJSONObject(*c.object);
        SCOPED_TRACE(written.dump());
        // Walks the expected keys rather than the written ones, so additional keys in the output
        // do not fail the test.
        for (const auto& item : c.own.items()) EXPECT_EQ(written[item.key()], item.value()) << item.key();
        // The cast yields null for plain records such as ZUFTimeLine, even though that one writes
        // a "type" key of its own. Components must write componentID and records must not.
        const bool component = dynamic_cast<ZUFComponent*>(c.object.get()) != nullptr;
        EXPECT_EQ(written.contains("componentID"), component);
    }
    // Compares the addresses of the two range objects, not their contents. If both time lines
    // shared one default range, changing it through one would alter the other.
    ZUFTimeLine a, b;
    EXPECT_NE(a.range(), b.range());
}

TEST(ZUFTimingComponents, ReadsRecordArraysWithTheirElementClass) {
    // The outer "type" selects the component class, while the 9 inside the clip is ordinary data.
    // The bare 5 is not an object and gets skipped, so two array entries give one clip.
    auto made = jsonmodel::objectFromJSON(
        ZUFComponent::classInfo(),
        {{"type", "AnimationController"}, {"clips", {{{"name", "wave"}, {"clipIndex", 2}, {"type", 9}}, 5}}});
    auto controller = std::dynamic_pointer_cast<ZUFAnimationController>(made);
    ASSERT_TRUE(controller);
    ASSERT_EQ(controller->clips().size(), 1u);
    const auto& clip = *controller->clips()[0];
    EXPECT_EQ(clip.name(), "wave");
    EXPECT_EQ(clip.clipIndex(), 2);
    EXPECT_EQ(clip.type(), 9);  // a plain field of the record
    // A separate object filled through the setters, so the match below rests on field values and
    // not on identity.
    ZUFAnimationClip expected;
    expected.setName("wave");
    expected.setClipIndex(2);
    expected.setType(9);
    EXPECT_TRUE(clip.isEqual(expected));

    // The element carries the type name of a real component, yet it must still become the record
    // class of the array. Its absent timeOffsetType reads 2, the record's default, whereas the
    // trigger's own default is 0.
    auto trigger = std::dynamic_pointer_cast<ZUFTransitionEventTrigger>(jsonmodel::objectFromJSON(
        ZUFComponent::classInfo(), {{"type", "TransitionEventTrigger"},
                                    {"transitionEventInfos", {{{"selectionID", 4}, {"type", "Transition"}}}}}));
    ASSERT_TRUE(trigger);
    ASSERT_EQ(trigger->transitionEventInfos().size(), 1u);
    EXPECT_EQ(trigger->transitionEventInfos()[0]->selectionID(), 4);
    EXPECT_EQ(trigger->transitionEventInfos()[0]->timeOffsetType(), 2);

    ZUFTimeLine line;
    // Fills an existing object, and the nested range may be partial: startTime becomes 5 while
    // duration keeps its unset default. "Camera" is stored as text and selects no class.
    ASSERT_TRUE(jsonmodel::setFromJSON(line, {{"type", "Camera"}, {"range", {{"startTime", 5}}}}));
    EXPECT_EQ(line.type(), "Camera");
    EXPECT_EQ(line.range()->startTime(), 5);
    EXPECT_EQ(line.range()->duration(), kUnset);

    ZUFScript script;
    // Non-string entries are dropped and the rest keep their order, so three entries become two.
    ASSERT_TRUE(jsonmodel::setFromJSON(script, {{"aiRequire", {"face", 3, "hand"}}}));
    EXPECT_EQ(script.aiRequire(), json({"face", "hand"}));
}

TEST(ZUFTimingComponents, EnableAndEnabledReportUnderTheirOwnNames) {
    // One spy serves both objects, so their changes land in a single list in call order. It has to
    // be attached before the setters run to hear them.
    auto spy = std::make_shared<SpyPlatformDelegate>();
    ZUFTouchComponent touch;
    touch.setPlatformChangeDelegate(spy);
    // Both flags move away from their defaults, false for enable and true for enabled, and end up
    // opposite. A mix-up of the two fields or names would therefore show.
    touch.setEnable(true);
    touch.setEnabled(false);
    ZUFTransition transition;
    transition.setPlatformChangeDelegate(spy);
    transition.setDuration(300);
    ASSERT_EQ(spy->heard.size(), 3u);
    EXPECT_EQ(spy->heard[0].name, "enable");
    EXPECT_EQ(spy->heard[1].name, "enabled");
    EXPECT_EQ(spy->heard[2].name, "duration");
    // std::get throws if the variant holds another type, so this also checks that the duration is
    // reported as a 64-bit integer.
    EXPECT_EQ(std::get<std::int64_t>(spy->heard[2].value), 300);
    EXPECT_TRUE(touch.enable());
    EXPECT_FALSE(touch.enabled());
}

TEST(ZUFTimingComponents, EveryClassIsRegisteredWithItsType) {
    const char* components[] = {"EventTrigger",
                                "TransitionEventTrigger",
                                "Transition",
                                "TransitionTrigger",
                                "Script",
                                "ScriptBehaviors",
                                "TimeOffset",
                                "AnimationController",
                                "AnimationChannelComponent",
                                "RandomGroup",
                                "TouchComponent",
                                "Camera",
                                "Camera3DComponent",
                                "MockingCamera3DComponent",
                                "Transform",
                                "BasicTransform",
                                "ScreenTransform",
                                "EntityIdentifier"};
    for (const char* type : components) {
        auto made = jsonmodel::objectFromJSON(ZUFComponent::classInfo(), {{"type", type}});
        // Stops the test at the first type that cannot be built, because the next line
        // dereferences the result and casts it without a runtime check.
        ASSERT_TRUE(made) << type;
        EXPECT_EQ(static_cast<ZUFComponent&>(*made).type(), type);
    }
    // Records are looked up by class name, since their "type" field, where they have one, is data
    // and does not choose a class. A failed lookup here does not stop the loop, so one run lists
    // every missing name.
    for (const char* record : {"ZUFTransitionEventInfos", "ZUFTimeLine", "ZUFAnimationClip", "ZUFAnimationChannel",
                               "ZUFCameraTransform", "ZUFCameraViewConfig", "ZUFEntity"}) {
        EXPECT_TRUE(jsonmodel::ClassRegistry::find(record)) << record;
    }
}

}  // namespace
