// Values of the tracking, AI-effect, media, painting and asset components:
// enumerations by name, containers keeping elements of their kind, nested
// records, and what their setters report.

#include <gtest/gtest.h>


#include "component_checks.h"
#include "platform/jsonmodel/json_model_mapper.h"
#include "template/model/zuf_ai_texture_component.h"
#include "template/model/zuf_asset_info.h"
#include "template/model/zuf_audio_source.h"
#include "template/model/zuf_avatar_2d.h"
#include "template/model/zuf_body_driving_3d.h"
#include "template/model/zuf_body_skeleton_tracking_component.h"
#include "template/model/zuf_bounds_tracker.h"
#include "template/model/zuf_brush.h"
#include "template/model/zuf_device_tracking_component.h"
#include "template/model/zuf_eraser.h"
#include "template/model/zuf_face_3d_component.h"
#include "template/model/zuf_face_tracking.h"
#include "template/model/zuf_gan.h"
#include "template/model/zuf_lumen_estimate.h"
#include "template/model/zuf_multi_media.h"
#include "template/model/zuf_paint.h"
#include "template/model/zuf_particle.h"
#include "template/model/zuf_persistent_info.h"
#include "template/model/zuf_sub_asset_component.h"
#include "template/model/zuf_vex_asset.h"
#include "test_components.h"

namespace {

using nlohmann::json;
using Objects = std::vector<std::shared_ptr<ZUFSerializable>>;

// Converted keys take a name, a decimal text or an integer and are written
// back as the name (or the decimal text of a value without one); an unknown
// text reads as 0 and an absent key leaves the default.
TEST(ZUFContentValues, ConvertedPropertiesReadAndWriteNames) {
    // A row holds the document, the key, the integer stored and the JSON written back. Reading and
    // writing are separate steps: "6" is read as a number and goes out as "Rotation", while "3"
    // has no name and goes out as "3". Names are matched by exact case, so "world" ends at 0. Each
    // property has its own names: "Dynamic" is 1 for renderType but unknown to eraserTriggerType,
    // which ends at 0 and not at its default "Line".
    const ZUFReadCase cases[] = {
        {R"({"type":"DeviceTrackingComponent","trackingMode":"Ground"})", "trackingMode", 2, "Ground"},
        {R"({"type":"DeviceTrackingComponent","trackingMode":"6"})", "trackingMode", 6, "Rotation"},
        {R"({"type":"DeviceTrackingComponent","trackingMode":"3"})", "trackingMode", 3, "3"},
        {R"({"type":"DeviceTrackingComponent","trackingMode":"world"})", "trackingMode", 0, "Surface"},
        {R"({"type":"DeviceTrackingComponent","trackingMode":1})", "trackingMode", 1, "World"},
        {R"({"type":"DeviceTrackingComponent"})", "trackingMode", 0, "Surface"},
        {R"({"type":"Brush","triggerType":"Point","renderType":"Dynamic"})", "triggerType", 0, "Point"},
        {R"({"type":"Brush","triggerType":"Point","renderType":"Dynamic"})", "renderType", 1, "Dynamic"},
        {R"({"type":"Brush","triggerType":"5"})", "triggerType", 5, "5"},
        {R"({"type":"Brush","renderType":"moving"})", "renderType", 0, "Static"},
        {R"({"type":"Brush","renderType":"Point"})", "triggerType", 1, "Line"},
        {R"({"type":"Eraser","eraserTriggerType":"Point"})", "eraserTriggerType", 0, "Point"},
        {R"({"type":"Eraser","eraserTriggerType":"Dynamic"})", "eraserTriggerType", 0, "Point"},
        {R"({"type":"Particle","triggerType":"static"})", "triggerType", 1, "static"},
        {R"({"type":"Particle","triggerType":"Static"})", "triggerType", 0, "nonstatic"},
        {R"({"type":"Paint","paintMode":3})", "paintMode", 3, 3},
        {R"({"type":"Paint","paintMode":"3"})", "paintMode", 0, 0},  // a plain number: texts are not read
    };
    for (const ZUFReadCase& c : cases) ExpectReadAndWritten(c);

    // Reading into a held brush stores without a report and keeps what is absent.
    auto spy = std::make_shared<SpyPlatformDelegate>();
    ZUFBrush brush;
    // 1 is not the default, so finding it again after the read shows that the absent key was left
    // alone and not reset. It is set before the spy is attached, which keeps the spy's list empty.
    brush.setRenderType(1);
    brush.setPlatformChangeDelegate(spy);
    ASSERT_TRUE(jsonmodel::setFromJSONString(brush, R"({"triggerType":"Point"})"));
    EXPECT_EQ(brush.triggerType(), 0);
    EXPECT_EQ(brush.renderType(), 1);
    EXPECT_TRUE(spy->heard.empty());

    // A value without a name goes out and comes back as its decimal text.
    brush.setTriggerType(5);
    const json written = jsonmodel::toJSONObject(brush);
    EXPECT_EQ(written["triggerType"], "5");
    // The document is read as any component, so its "type" has to lead back to a brush. The result
    // is not typed as a brush, hence StoredInt, which takes the property by its key.
    auto back = jsonmodel::objectFromJSON(ZUFComponent::classInfo(), written);
    ASSERT_TRUE(back);
    EXPECT_EQ(StoredInt(*back, "triggerType"), 5);
}

// Each setter reports the JSON key with the value boxed by the property's
// kind; converted properties report their names.
TEST(ZUFContentValues, SettersReportKeyAndValue) {
    // Made before the rows so that the argument of a setter and the value expected in the report
    // are the same object: shared_ptr equality compares addresses, and an equal copy would not
    // match.
    auto vec = std::make_shared<ZUFVec3>();
    auto size = std::make_shared<ZUFSize>();
    auto effect = std::make_shared<ZUFVolumeEffect>();
    auto item = std::make_shared<ZUFReplaceItem>();
    // The expected values spell out their types because a report is a variant that holds one of
    // several kinds: a plain 3 is an int rather than std::int64_t, a bare "World" is a character
    // array rather than std::string, and vec has to be converted to a pointer to ZUFSerializable.
    // Converted properties expect text, so setTrackingMode(1) reports "World" where
    // setPaintMode(3) reports the number 3.
    const ZUFSetCase cases[] = {
        {ZUF_SET(ZUFDeviceTrackingComponent, setTrackingMode(1)), "trackingMode", std::string("World")},
        {ZUF_SET(ZUFDeviceTrackingComponent, setTrackingMode(2)), "trackingMode", std::string("Ground")},
        {ZUF_SET(ZUFDeviceTrackingComponent, setAutoPlace(false)), "autoPlace", false},
        {ZUF_SET(ZUFBrush, setRenderType(1)), "renderType", std::string("Dynamic")},
        {ZUF_SET(ZUFBrush, setTriggerType(5)), "triggerType", std::string("5")},
        {ZUF_SET(ZUFEraser, setEraserTriggerType(0)), "eraserTriggerType", std::string("Point")},
        {ZUF_SET(ZUFParticle, setTriggerType(1)), "triggerType", std::string("static")},
        {ZUF_SET(ZUFParticle, setTriggerTime(-5)), "triggerTime", std::int64_t{-5}},
        {ZUF_SET(ZUFPaint, setPaintMode(3)), "paintMode", std::int64_t{3}},
        {ZUF_SET(ZUFGAN, setFactor(0.5f)), "factor", 0.5f},
        {ZUF_SET(ZUFBodySkeletonTrackingComponent, setRender_type(2.0f)), "render_type", 2.0f},
        {ZUF_SET(ZUFFace3DComponent, setUse3DMMHead(2)), "use3DMMHead", std::int64_t{2}},
        {ZUF_SET(ZUFFace3DComponent, setMotionFaceIndex_(1)), "motionFaceIndex_", std::int64_t{1}},
        {ZUF_SET(ZUFPersistentInfo, setRender_size_width_(720)), "render_size_width_", std::int64_t{720}},
        {ZUF_SET(ZUFAssetInfo, setInited(true)), "inited", true},
        {ZUF_SET(ZUFSubAssetComponent, setIndexes(json::array({1, 2}))), "indexes", json::array({1, 2})},
        {ZUF_SET(ZUFGAN, setInputMap(json{{"a", "b"}})), "inputMap", json{{"a", "b"}}},
        {ZUF_SET(ZUFBoundsTracker, setStartPosition(vec)), "startPosition", std::shared_ptr<ZUFSerializable>(vec)},
        {ZUF_SET(ZUFAvatar2D, setSize(size)), "size", std::shared_ptr<ZUFSerializable>(size)},
        {ZUF_SET(ZUFAudioSource, setVolumeEffects({effect})), "volumeEffects", Objects{effect}},
        {ZUF_SET(ZUFVEXAsset, setReplacement({item})), "replacement", Objects{item}},
    };
    for (const ZUFSetCase& c : cases) ExpectSetterReport(c);
}

// Arrays and dictionaries keep the elements of their declared kind (through
// the base's table too); the parameter dictionaries keep any JSON.
TEST(ZUFContentValues, ContainersKeepElementsOfTheirKind) {
    struct Case {
        // The class asked for. Rows with a "type" ask for ZUFComponent and let the document
        // choose; ZUFLumenEstimate is a record without one and has to be named directly.
        const jsonmodel::ClassInfo& declared;
        const char* document;
        const char* key;
        json expected;
    };
    // Parsed once as the expected result for aiTextureInputParams, where nested arrays, objects
    // and even a null member survive, unlike in a dictionary of declared kind such as inputMap.
    const json nested = json::parse(R"({"a":{"b":[1,{"c":2}]},"s":"t","n":null})");
    // Elements are judged one at a time: [1,"x",2.5] loses only "x" and the rest keep their order,
    // so later elements move to lower indices. Dictionaries drop the member with its key, as "arm"
    // from trackingBones. When the value is not a container of the right sort, nothing is taken
    // from it: bodyIndex given the text "0" ends at [0], its default, and inputMap given an array
    // ends empty.
    const Case cases[] = {
        {ZUFComponent::classInfo(), R"({"type":"FaceTracking","alignPoints":[1,"x",2.5],"faceIndex":[1,2]})",
         "alignPoints", json::array({1, 2.5})},
        {ZUFComponent::classInfo(), R"({"type":"FaceTracking","alignPoints":[1,"x",2.5],"faceIndex":[1,2]})",
         "faceIndex", json::array({1, 2})},
        {ZUFComponent::classInfo(), R"({"type":"CatTracking","alignPoints":[3,"y",{}]})", "alignPoints",
         json::array({3})},
        {ZUFComponent::classInfo(), R"({"type":"HandTracking","handIndex":[null,1]})", "handIndex", json::array({1})},
        {ZUFComponent::classInfo(), R"({"type":"BodyTracking","bodyIndex":"0"})", "bodyIndex", json::array({0})},
        {ZUFComponent::classInfo(), R"({"type":"BodyDriving3D","trackingBones":{"hip":1,"arm":"x","leg":0.5}})",
         "trackingBones", json{{"hip", 1}, {"leg", 0.5}}},
        {ZUFComponent::classInfo(), R"({"type":"GAN","inputMap":{"a":"b","n":1}})", "inputMap", json{{"a", "b"}}},
        {ZUFComponent::classInfo(), R"({"type":"GAN","inputMap":["a"],"inputResources":["a",1]})", "inputMap",
         json::object()},
        {ZUFComponent::classInfo(), R"({"type":"GAN","inputResources":["a",1]})", "inputResources",
         json::array({"a"})},
        {ZUFComponent::classInfo(), R"({"type":"Stylized","lutPaths":{"k":"v","z":[]}})", "lutPaths",
         json{{"k", "v"}}},
        {ZUFComponent::classInfo(), R"({"type":"AITextureComponent","aiTextureInputParams":{"a":{"b":[1,{"c":2}]},
             "s":"t","n":null},"renderTargetList":["r",2]})",
         "aiTextureInputParams", nested},
        {ZUFComponent::classInfo(), R"({"type":"AITextureComponent","renderTargetList":["r",2]})",
         "renderTargetList", json::array({"r"})},
        {ZUFComponent::classInfo(), R"({"type":"Brush","brushImages":["a",true]})", "brushImages",
         json::array({"a"})},
        {ZUFComponent::classInfo(), R"({"type":"Avatar2D","animationList":[1,"w"],"animationQueue":[1,"w"]})",
         "animationQueue", json::array({1})},
        {ZUFComponent::classInfo(), R"({"type":"SubAssetComponent","indexes":[-3,"1",7]})", "indexes",
         json::array({-3, 7})},
        {ZUFLumenEstimate::classInfo(), R"({"color_rgb":[1,"a",0.5,2,9],"position":[]})", "color_rgb",
         json::array({1, 0.5, 2, 9})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.document) + " " + c.key);
        auto object = jsonmodel::objectFromJSON(c.declared, json::parse(c.document));
        ASSERT_TRUE(object);
        // Compares what is written, so reading and writing are checked together. nlohmann treats 1
        // and 1.0 as equal, so a row does not fix whether a number was kept as an integer or as
        // floating-point.
        EXPECT_EQ(jsonmodel::toJSONObject(*object)[c.key], c.expected);
    }
}

// Record arrays become their records, each with its own nested record, and
// are written back nested the same way.
TEST(ZUFContentValues, NestedRecordsReadAndWrite) {
    auto vex = std::dynamic_pointer_cast<ZUFVEXAsset>(jsonmodel::modelWithJSON<ZUFComponent>(
        R"({"type":"VEXAsset","replacement":[{"index":3,"textReplaceItem":{"fontFamily":"Sans","strokeWidth":2}},
            7,{"layerName":"L"}],"layerScaleModes":[{"scaleLayerIndex":1}]})"));
    ASSERT_TRUE(vex);
    // Three elements are given, but 7 is no record and is dropped, so the item with layerName "L"
    // is found at index 1 and not at 2.
    ASSERT_EQ(vex->replacement().size(), 2u);
    const ZUFReplaceItem& first = *vex->replacement()[0];
    const ZUFReplaceItem& second = *vex->replacement()[1];
    EXPECT_EQ(first.index(), 3);
    EXPECT_EQ(first.sourceIndex(), -1);
    EXPECT_EQ(first.textReplaceItem()->fontFamily(), "Sans");
    EXPECT_EQ(first.textReplaceItem()->strokeWidth(), 2.0f);
    EXPECT_EQ(second.layerName(), "L");
    EXPECT_EQ(second.index(), -1);
    // The second item's document has no textReplaceItem at all, yet the item still owns one, with
    // the default stroke width of 1.
    EXPECT_EQ(second.textReplaceItem()->strokeWidth(), 1.0f);
    EXPECT_NE(first.textReplaceItem(), second.textReplaceItem());
    ASSERT_EQ(vex->layerScaleModes().size(), 1u);
    EXPECT_EQ(vex->layerScaleModes()[0]->scaleLayerIndex(), 1);
    EXPECT_EQ(vex->layerScaleModes()[0]->scaleMode(), 2);
    const json written = jsonmodel::toJSONObject(*vex);
    EXPECT_EQ(written["replacement"][0]["textReplaceItem"]["fontFamily"], "Sans");
    EXPECT_EQ(written["replacement"][1]["textReplaceItem"]["strokeWidth"], 1.0);
    auto copy = std::static_pointer_cast<ZUFVEXAsset>(vex->copy());
    EXPECT_TRUE(copy->isEqual(*vex));
    // Equal by value yet at a different address: the items are copied as well, so changing one in
    // the copy leaves the original as it was.
    EXPECT_NE(copy->replacement()[0], vex->replacement()[0]);

    auto audio = std::dynamic_pointer_cast<ZUFAudioSource>(jsonmodel::modelWithJSON<ZUFComponent>(
        R"({"type":"AudioSource","volumeEffects":[{"start":0,"end":1}],"audioSourceType":0})"));
    ASSERT_TRUE(audio);
    ASSERT_EQ(audio->volumeEffects().size(), 1u);
    const ZUFVolumeEffect& effect = *audio->volumeEffects()[0];
    EXPECT_EQ(effect.start(), 0.0f);
    EXPECT_EQ(effect.end(), 1.0f);
    // The absent offsets keep the lowest 32-bit value, though start and end were read from the
    // same record. An absent offset can thus be told apart from a given 0.
    EXPECT_EQ(effect.startOffset(), -2147483648LL);
    EXPECT_EQ(effect.endOffset(), -2147483648LL);
    // 0 differs from the default of 1, so a zero in the document counts as a value and not as
    // nothing given.
    EXPECT_EQ(audio->audioSourceType(), 0);

    // Asks for ZUFMultiMedia itself, so the document can do without a "type".
    auto media = jsonmodel::modelWithJSON<ZUFMultiMedia>(
        R"({"size":{"width":720},"volumeEffects":[{"duration":5,"startOffset":2}],"volume":-1})");
    ASSERT_TRUE(media);
    EXPECT_EQ(media->size()->width(), 720);
    EXPECT_EQ(media->size()->height(), 0);
    ASSERT_EQ(media->volumeEffects().size(), 1u);
    EXPECT_EQ(media->volumeEffects()[0]->duration(), 5);
    EXPECT_EQ(media->volumeEffects()[0]->startOffset(), 2);
    EXPECT_EQ(media->volumeEffects()[0]->endOffset(), -2147483648LL);
    // Stored as given: a negative volume is not clamped when read.
    EXPECT_EQ(media->volume(), -1.0f);

    auto bounds = std::dynamic_pointer_cast<ZUFBoundsTracker>(jsonmodel::modelWithJSON<ZUFComponent>(
        R"({"type":"BoundsTracker","key":"k","startPosition":{"x":1},"endSize":{"height":4},"timeRange":{"startTime":5}})"));
    ASSERT_TRUE(bounds);
    EXPECT_EQ(bounds->key(), "k");
    EXPECT_EQ(bounds->startPosition()->x(), 1.0f);
    EXPECT_EQ(bounds->endSize()->height(), 4);
    EXPECT_EQ(bounds->timeRange()->startTime(), 5);
    // Defaults hold at each level: startTime is 5 from the document while duration beside it stays
    // at the lowest 32-bit value.
    EXPECT_EQ(bounds->timeRange()->duration(), -2147483648LL);
    EXPECT_EQ(bounds->zoom(), 1.0f);

    auto info = std::dynamic_pointer_cast<ZUFPersistentInfo>(
        jsonmodel::modelWithJSON<ZUFComponent>(R"({"type":"PersistentInfo","render_size_width_":720})"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->render_size_width_(), 720);
    EXPECT_EQ(info->render_size_height_(), 0);
}

// Changes inside held records are not reported; each object owns its own
// default records.
TEST(ZUFContentValues, HeldRecordsReportNothingAndAreNeverShared) {
    // One spy listens to three components in turn, so the list's total and order at the end cover
    // them all.
    auto spy = std::make_shared<SpyPlatformDelegate>();
    ZUFAudioSource audio;
    audio.setPlatformChangeDelegate(spy);
    auto effect = std::make_shared<ZUFVolumeEffect>();
    audio.setVolumeEffects({effect});
    // The list was reported when it was assigned. Changing an element afterwards is silent, so
    // whoever needs a report has to assign the list again.
    effect->setStart(0.5f);
    effect->setStartOffset(3);

    ZUFVEXAsset vex;
    vex.setPlatformChangeDelegate(spy);
    vex.setReplacement({std::make_shared<ZUFReplaceItem>()});
    vex.replacement()[0]->setIndex(2);
    vex.replacement()[0]->textReplaceItem()->setStrokeWidth(3.0f);

    ZUFBoundsTracker bounds;
    bounds.setPlatformChangeDelegate(spy);
    bounds.startPosition()->setX(1.0f);
    bounds.timeRange()->setDuration(4);

    // One report for each list assigned and none for the six changes made inside records.
    ASSERT_EQ(spy->heard.size(), 2u);
    EXPECT_EQ(spy->heard[0].name, "volumeEffects");
    EXPECT_EQ(spy->heard[1].name, "replacement");

    ZUFBoundsTracker other;
    EXPECT_NE(bounds.startPosition(), other.startPosition());
    // Fields of the same type within one object must differ too, or moving the start would move
    // the end with it.
    EXPECT_NE(other.startPosition(), other.endPosition());
    EXPECT_NE(other.startSize(), other.endSize());
    // bounds had its x set to 1 earlier; a shared default record would show that 1 here.
    EXPECT_EQ(other.startPosition()->x(), 0.0f);
    ZUFDefaultBoundsTracker a, b;
    EXPECT_NE(a.startPosition(), b.startPosition());
    EXPECT_NE(a.timeRange(), b.timeRange());
    ZUFReplaceItem c, d;
    EXPECT_NE(c.textReplaceItem(), d.textReplaceItem());
    ZUFBodyDriving3D e, f;
    EXPECT_NE(e.offsetXYZ(), f.offsetXYZ());
    ZUFMultiMedia g;
    ZUFAvatar2D h;
    // A new object holds its size record from the start, so the getter gives something to use
    // before a setter has run.
    EXPECT_NE(g.size(), nullptr);
    EXPECT_NE(h.size(), nullptr);
}

}  // namespace
