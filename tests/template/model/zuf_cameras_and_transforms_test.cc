/*
 * Checks the starting values of camera and transform model objects, the JSON they write, how they
 * read JSON back, and which changes they report to a platform delegate. Enumerated settings are
 * integers in the objects but names in JSON and in change reports, so the tests look at both
 * sides. Where reports matter, a spy delegate is attached and its heard list gives the reports in
 * order, so what happens before attaching is not counted. Each test builds its own objects and
 * shares nothing with the others.
 */
#include <gtest/gtest.h>

#include "platform/jsonmodel/json_model_mapper.h"
#include "template/model/zuf_basic_transform.h"
#include "template/model/zuf_camera.h"
#include "template/model/zuf_camera_3d_component.h"
#include "template/model/zuf_camera_transform.h"
#include "template/model/zuf_camera_view_config.h"
#include "template/model/zuf_mocking_camera_3d_component.h"
#include "template/model/zuf_screen_transform.h"
#include "template/model/zuf_transform.h"
#include "test_components.h"

namespace {

using nlohmann::json;

TEST(ZUFCameras, DefaultsWriteTheirNames) {
    const json camera3d = jsonmodel::toJSONObject(ZUFCamera3DComponent());
    const json expected3d = {{"type", "Camera3DComponent"},
                             {"projectionType", "perspective"},
                             {"fovType", "vertical"},
                             {"targetBufferFlags", "noClear"},
                             {"layers", 1},
                             {"copyInput", true},
                             {"frustumCulling", true},
                             {"clearDepth", 1.0},
                             {"fov", 0.0},
                             {"near", 0.0},
                             {"far", 0.0},
                             {"size", 0.0},
                             {"clearStencil", 0},
                             {"clearColor", ""},
                             {"renderTargetKey", ""},
                             {"is_use_3d_rt_", false},
                             {"output_3d_rendertarget_", ""},
                             {"viewportRect", {{"bottom", 0.0}, {"left", 0.0}, {"right", 1.0}, {"top", 1.0}}}};
    // Comparing key by key lets a failure name the field, but extra keys in the output pass
    // unnoticed here; the size check below catches those.
    for (const auto& item : expected3d.items()) EXPECT_EQ(camera3d[item.key()], item.value()) << item.key();
    // 18 listed keys plus 5 gives 23, so a field newly added to the JSON form fails here until it
    // is listed above.
    EXPECT_EQ(camera3d.size(), expected3d.size() + 5);  // and the five component keys

    const json mocking = jsonmodel::toJSONObject(ZUFMockingCamera3DComponent());
    EXPECT_EQ(mocking["projectionType"], "perspective");
    EXPECT_EQ(mocking["fovType"], "vertical");
    EXPECT_EQ(mocking["type"], "MockingCamera3DComponent");
    EXPECT_EQ(mocking.size(), 6u + 6u);

    const json camera = jsonmodel::toJSONObject(ZUFCamera());
    EXPECT_EQ(camera["sizeConfig"], 1280);
    EXPECT_EQ(camera["duplicateInput"], 0);
    EXPECT_EQ(camera["type"], "Camera");
}

TEST(ZUFCameras, ReadsNamesWithoutReportsAndKeepsAbsentOnes) {
    auto spy = std::make_shared<SpyPlatformDelegate>();
    ZUFCamera3DComponent camera;
    // Set before the spy is attached, so this write cannot show up in heard. The JSON below leaves
    // the field out, which must keep the 1.
    camera.setTargetBufferFlags(1);
    camera.setPlatformChangeDelegate(spy);
    ASSERT_TRUE(jsonmodel::setFromJSON(camera, {{"type", "Camera3DComponent"}, {"projectionType", "orthographic"}}));
    EXPECT_EQ(camera.projectionType(), 1);
    EXPECT_EQ(camera.fovType(), 0);
    EXPECT_EQ(camera.targetBufferFlags(), 1);
    EXPECT_TRUE(spy->heard.empty());

    // The lookup starts from the base class info, and the "type" entry selects the concrete class;
    // the cast below proves which one was made.
    auto made = jsonmodel::objectFromJSON(ZUFComponent::classInfo(),
                                          {{"type", "MockingCamera3DComponent"}, {"fovType", "horizontal"}});
    ASSERT_TRUE(made);
    auto mocking = std::dynamic_pointer_cast<ZUFMockingCamera3DComponent>(made);
    ASSERT_TRUE(mocking);
    EXPECT_EQ(mocking->fovType(), 1);
    EXPECT_EQ(mocking->projectionType(), 0);

    mocking->setPlatformChangeDelegate(spy);
    mocking->setProjectionType(1);
    mocking->setOrthographicSize(4.0f);
    // Each setter reports once, in call order. This must be an ASSERT because the lines below
    // index into heard.
    ASSERT_EQ(spy->heard.size(), 2u);
    // The setter took the integer 1, but the report carries the name.
    EXPECT_EQ(std::get<std::string>(spy->heard[0].value), "orthographic");
    EXPECT_EQ(spy->heard[1].name, "orthographicSize");
}

TEST(ZUFCameras, NestedObjectsAreTheirOwn) {
    ZUFCamera3DComponent a;
    ZUFCamera3DComponent b;
    // Compares pointers, not contents: a default rectangle shared between components would let an
    // edit to one move the other.
    EXPECT_NE(a.viewportRect(), b.viewportRect());
    auto spy = std::make_shared<SpyPlatformDelegate>();
    a.setPlatformChangeDelegate(spy);
    a.viewportRect()->setLeft(0.5f);  // a field inside a record: no report
    EXPECT_TRUE(spy->heard.empty());
    auto rect = ZUFRectMake(0.0f, 0.0f, 2.0f, 2.0f);
    a.setViewportRect(rect);
    ASSERT_EQ(spy->heard.size(), 1u);
    EXPECT_EQ(spy->heard[0].name, "viewportRect");
    // Pointer equality again: the report hands over the very object that was set, not a copy.
    EXPECT_EQ(std::get<std::shared_ptr<ZUFSerializable>>(spy->heard[0].value), rect);
    EXPECT_EQ(b.viewportRect()->left(), 0.0f);
}

TEST(ZUFTransforms, Defaults) {
    ZUFTransform transform;
    EXPECT_FALSE(transform.visible());
    for (const auto& place : {transform.anchor(), transform.position()}) {
        EXPECT_EQ(place->x(), 1.0f);
        EXPECT_EQ(place->y(), 1.0f);
        EXPECT_EQ(place->z(), 0.0f);
    }
    // Both hold the same 1, 1, 0 but must be separate objects.
    EXPECT_NE(transform.anchor(), transform.position());
    EXPECT_EQ(transform.size()->width(), 0);

    ZUFBasicTransform basic;
    ZUFScreenTransform screen;
    // The casts give both list elements one type, which a braced list in a range-for needs, and
    // the shared defaults are then checked through the base class.
    for (const ZUFBasicTransform* t :
         {static_cast<const ZUFBasicTransform*>(&basic), static_cast<const ZUFBasicTransform*>(&screen)}) {
        EXPECT_TRUE(t->visible());
        EXPECT_TRUE(t->objectEnabled());
        EXPECT_FALSE(t->skipUpdate());
        EXPECT_TRUE(t->rotation()->isEqual(*ZUFQuatMake(1.0f, 0.0f, 0.0f, 0.0f)));
        EXPECT_TRUE(t->scale()->isEqual(*ZUFVec3Make(1.0f, 1.0f, 1.0f)));
        EXPECT_TRUE(t->position()->isEqual(ZUFVec3()));
    }
    EXPECT_TRUE(screen.anchor()->isEqual(*ZUFRectMake(-1.0f, -1.0f, 1.0f, 1.0f)));
    EXPECT_TRUE(screen.offset()->isEqual(ZUFRect()));
    EXPECT_TRUE(screen.pivot()->isEqual(ZUFVec2()));
}

TEST(ZUFTransforms, JSONForm) {
    const json screen = jsonmodel::toJSONObject(ZUFScreenTransform());
    for (const char* key :
         {"position", "rotation", "scale", "objectEnabled", "visible", "skipUpdate", "anchor", "offset", "pivot"}) {
        EXPECT_TRUE(screen.contains(key)) << key;
    }
    // Nine keys from the list, five component keys and "type" make 15.
    EXPECT_EQ(screen.size(), 9u + 5u + 1u);
    EXPECT_EQ(screen["type"], "ScreenTransform");
    EXPECT_EQ(jsonmodel::toJSONObject(ZUFBasicTransform())["type"], "BasicTransform");

    // Anchor and position are positions: another component type is not chosen.
    ZUFTransform transform;
    ASSERT_TRUE(jsonmodel::setFromJSON(
        transform, {{"anchor", {{"type", "Camera"}, {"x", 3}}}, {"position", {{"type", "Position"}, {"z", 2}}}}));
    // Compares addresses, so it relies on classInfo returning the same object for a class every
    // time.
    EXPECT_EQ(&transform.anchor()->modelClass(), &ZUFPosition::classInfo());
    EXPECT_EQ(transform.anchor()->x(), 3.0f);
    EXPECT_EQ(transform.position()->z(), 2.0f);
    // Only z was given, so x keeps its default of 1: nested objects are merged into, not reset.
    EXPECT_EQ(transform.position()->x(), 1.0f);
    EXPECT_EQ(jsonmodel::toJSONObject(transform)["anchor"]["type"], "Position");
}

TEST(ZUFCameraRecords, NumberListsDropOtherElements) {
    ZUFCameraTransform transform;
    // Wrongly typed input does not make the read fail. The string "two" is dropped, leaving 1 and
    // 3.5 in order, and a rotation that is no list ends up as an empty array.
    ASSERT_TRUE(jsonmodel::setFromJSON(transform, {{"position", {1, "two", 3.5}}, {"rotation", "not a list"}}));
    EXPECT_EQ(transform.position(), json({1, 3.5}));
    EXPECT_EQ(transform.rotation(), json::array());
    const json config = jsonmodel::toJSONObject(ZUFCameraViewConfig());
    // Whole-object equality also rules out extra keys: this record writes no "type" and no
    // component keys, unlike the components above.
    EXPECT_EQ(config, (json{{"cameraViewType", 0},
                            {"cameraPosition", json::array()},
                            {"cameraRotation", json::array()},
                            {"animationTime", 0.0},
                            {"animationType", 0}}));
}

}  // namespace
