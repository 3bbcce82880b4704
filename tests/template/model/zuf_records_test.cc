/*
 * Checks the template's record and component classes as they pass between objects, JSON text and
 * keyed archives, and as they are compared and copied. Each test builds its own objects and shares
 * no state with the others. Between them the tests settle where a value comes from when the input
 * does not set it: the init default for a new object, the source's own default in copyFrom, and
 * false for a flag absent from an archive.
 */
#include <gtest/gtest.h>

#include <climits>

#include "platform/foundation/keyed_archiver.h"
#include "platform/jsonmodel/json_model_mapper.h"
#include "template/model/zuf_atrribute_buffer_view.h"
#include "template/model/zuf_blend_shape_item.h"
#include "template/model/zuf_color_item.h"
#include "template/model/zuf_layer_scale_mode.h"
#include "template/model/zuf_point_item.h"
#include "template/model/zuf_primitive_config.h"
#include "template/model/zuf_primitive_config_v2.h"
#include "template/model/zuf_quat.h"
#include "template/model/zuf_rect.h"
#include "template/model/zuf_size.h"
#include "template/model/zuf_smart_color_item.h"
#include "template/model/zuf_soft_anchor_data.h"
#include "template/model/zuf_source.h"
#include "template/model/zuf_sub_mesh_config.h"
#include "template/model/zuf_time_range.h"
#include "template/model/zuf_vec2.h"
#include "template/model/zuf_vec4.h"
#include "test_components.h"

namespace {

using nlohmann::json;

// What a new object of each class writes: the defaults of init, in JSON form.
TEST(ZUFRecords, NewRecordsWriteTheirDefaults) {
    // The pair holds the class info by reference, so no ClassInfo is copied. Keys stand in
    // alphabetical order, as nlohmann::json sorts them by default, and the whole text is compared:
    // a float default must appear as 0.0 and an integer one as 0, so changing a field's type fails
    // here just as changing its value does.
    const std::pair<const jsonmodel::ClassInfo&, const char*> cases[] = {
        {ZUFVec2::classInfo(), R"({"x":0.0,"y":0.0})"},
        {ZUFVec3::classInfo(), R"({"x":0.0,"y":0.0,"z":0.0})"},
        {ZUFVec4::classInfo(), R"({"w":0.0,"x":0.0,"y":0.0,"z":0.0})"},
        {ZUFQuat::classInfo(), R"({"w":0.0,"x":0.0,"y":0.0,"z":0.0})"},
        {ZUFRect::classInfo(), R"({"bottom":0.0,"left":0.0,"right":0.0,"top":0.0})"},
        {ZUFSize::classInfo(), R"({"height":0,"width":0})"},
        {ZUFPointItem::classInfo(), R"({"fixed":false,"positionX":0.0,"positionY":0.0})"},
        {ZUFColorItem::classInfo(), R"({"area":0.0,"b":0.0,"g":0.0,"h":0.0,"l":0.0,"r":0.0})"},
        {ZUFSmartColorItem::classInfo(), R"({"b":0,"g":0,"percent":0.0,"r":0})"},
        {ZUFTimeRange::classInfo(), R"({"duration":-2147483648,"startTime":-2147483648})"},
        {ZUFSource::classInfo(), R"({"path":"","weight":0})"},
        {ZUFLayerScaleMode::classInfo(), R"({"scaleLayerIndex":-1,"scaleMode":2})"},
        {ZUFAtrributeBufferView::classInfo(),
         R"({"attributeDataType":"","attributeName":"","bufferLength":0,"bufferOffset":0})"},
        {ZUFSubMeshConfig::classInfo(), R"({"materialResourceKeys":[]})"},
        {ZUFPrimitiveConfig::classInfo(),
         R"({"blendOrder":4,"castShadow":true,"frustumCulling":true,"materialResourceKey":"","meshResourceKey":"","primitiveIndex":-1,"receiveShadow":true})"},
        {ZUFPrimitiveConfigV2::classInfo(), R"({"materialResourceKey":"","meshResourceKey":""})"},
        {ZUFBlendShapeItem::classInfo(), R"({"blendShapeName":"","blendShapeValue":0.0})"},
        {ZUFSoftAnchorData::classInfo(), R"({"anchor_node_indices_":[],"anchor_target_":-1})"},
        {ZUFPosition::classInfo(),
         R"({"componentID":0,"enabled":true,"entityId":0,"needReload":true,"paused":false,"type":"Position","x":1.0,"y":1.0,"z":0.0})"},
    };
    for (const auto& [cls, expected] : cases) {
        EXPECT_EQ(jsonmodel::toJSONString(*cls.create()), expected) << cls.name;
    }
}

TEST(ZUFRecords, ReadWithTheirDeclaredClassAndFilterElements) {
    // "type" names a real component class here, so the address comparison below would fail if that
    // key could choose the class.
    auto anchor = jsonmodel::modelWithJSON<ZUFSoftAnchorData>(
        R"({"anchor_target_": 3, "anchor_node_indices_": [1, 2], "type": "Position"})");
    ASSERT_TRUE(anchor);
    EXPECT_EQ(&anchor->modelClass(), &ZUFSoftAnchorData::classInfo());  // records ignore "type"
    EXPECT_EQ(anchor->anchor_target_(), 3);
    EXPECT_EQ(anchor->anchor_node_indices_(), json::array({1, 2}));

    ZUFSubMeshConfig config;
    // Elements of the wrong kind are dropped without failing the read: 1 and {} go, "a" and "b"
    // stay in their order.
    ASSERT_TRUE(jsonmodel::setFromJSONString(config, R"({"materialResourceKeys": ["a", 1, {}, "b"]})"));
    EXPECT_EQ(config.materialResourceKeys(), json::array({"a", "b"}));
    // Reading into a filled object replaces the array instead of appending to it: [1, 2] becomes
    // [1].
    ASSERT_TRUE(jsonmodel::setFromJSONString(*anchor, R"({"anchor_node_indices_": [1, "a", {}]})"));
    EXPECT_EQ(anchor->anchor_node_indices_(), json::array({1}));
}

TEST(ZUFRecords, CompareByContentAndCopyDeeply) {
    ZUFVec3 a;
    ZUFVec3 b;
    a.setY(2.0f);
    EXPECT_NE(a, b);
    b.setY(2.0f);
    EXPECT_EQ(a, b);
    ZUFVec2 flat;
    // Both are zero in x and y, so agreeing on the shared coordinates is not enough to be equal.
    EXPECT_NE(ZUFVec3(), static_cast<const ZUFSerializable&>(flat));

    ZUFTestTint tint;
    tint.setSamples({std::make_shared<ZUFVec3>()});
    auto copy = std::static_pointer_cast<ZUFTestTint>(tint.copy());
    EXPECT_EQ(*copy, tint);
    // These three compare pointers, not contents: nested records and list elements must be new
    // objects.
    EXPECT_NE(copy->offset(), tint.offset());
    EXPECT_NE(copy->anchor(), tint.anchor());
    EXPECT_NE(copy->samples()[0], tint.samples()[0]);
    // If offset were shared, this write would change both objects and they would still compare
    // equal.
    copy->offset()->setZ(1.0f);
    EXPECT_NE(*copy, tint);
}

TEST(ZUFRecords, CopyFromTakesWhatTheReceiverHas) {
    ZUFPosition position;
    position.setX(5.0f);
    position.setPaused(true);
    ZUFVec3 vec;
    EXPECT_TRUE(vec.copyFrom(position));  // "type" and the component keys are ignored
    EXPECT_EQ(vec.x(), 5.0f);
    // y was not set on position: 1.0 is its init default, and it replaces the 0.0 vec started
    // with.
    EXPECT_EQ(vec.y(), 1.0f);

    ZUFComponent component;
    component.setEnabled(false);
    EXPECT_TRUE(component.copyFrom(position));
    // The source's untouched default true overwrites the false set above.
    EXPECT_TRUE(component.enabled());
    EXPECT_TRUE(component.paused());

    ZUFTestTint source;
    ZUFTestTint target;
    source.setMode(14);
    source.setStrength(0.6f);
    source.setWeights({1, 2});
    EXPECT_TRUE(target.copyFrom(source));
    EXPECT_EQ(target, source);
}

TEST(ZUFRecords, KeyedArchivesSkipInitDefaults) {
    ZUFTestTint tint;
    tint.setMode(9);
    tint.setStrength(NAN);  // archives keep floats exactly, NaN included
    const auto data = jsonmodel::archivedData(tint);
    // The static cast is unchecked and relies on the archive yielding the concrete class, although
    // only the base class is asked for.
    auto back = std::static_pointer_cast<ZUFTestTint>(
        jsonmodel::unarchiveObject(ZUFSerializable::classInfo(), data.data(), data.size()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->mode(), 9);
    // NaN is unequal to itself, so an equality check could not confirm it.
    EXPECT_TRUE(std::isnan(back->strength()));
    EXPECT_EQ(*back->anchor(), *tint.anchor());

    foundation::KeyedArchiver coder("ZUFComponent");
    coder.encodeObject(true, "paused");
    const auto sparse = coder.encodedData();
    ZUFComponent component;
    ASSERT_TRUE(component.initWithCoder(foundation::KeyedUnarchiver(sparse.data(), sparse.size())));
    EXPECT_FALSE(component.enabled());  // not the init default YES
    EXPECT_TRUE(component.paused());

    // An archive naming an unknown class gives null, not an object of the base class.
    foundation::KeyedArchiver unknown("ZUFNope");
    const auto unknownData = unknown.encodedData();
    EXPECT_FALSE(jsonmodel::unarchiveObject(ZUFSerializable::classInfo(), unknownData.data(), unknownData.size()));

    ZUFVec3 vec;
    vec.setX(3.0f);
    foundation::KeyedArchiver vecCoder("ZUFVec3");
    vec.encodeWithCoder(vecCoder);
    ZUFVec3 decoded;
    // Decodes from the archiver's encoded object directly, without going through bytes.
    EXPECT_TRUE(decoded.initWithCoder(foundation::KeyedUnarchiver(vecCoder.encodedObject())));
    EXPECT_EQ(decoded, vec);
}

}  // namespace
