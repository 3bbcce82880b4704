// The beauty, reshaping, makeup, colour and face components and their
// records: each class is a table, so the tests check the tables (keys,
// defaults, converters, element classes, generations) rather than the mapper.

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/foundation/keyed_archiver.h"
#include "platform/jsonmodel/json_model_mapper.h"
#include "template/model/zuf_basic_beauty_place_holder.h"
#include "template/model/zuf_beauty.h"
#include "template/model/zuf_beauty_body.h"
#include "template/model/zuf_blend_mode.h"
#include "template/model/zuf_cluster_color.h"
#include "template/model/zuf_crazy_face.h"
#include "template/model/zuf_expression_transfer.h"
#include "template/model/zuf_extra_setting.h"
#include "template/model/zuf_eye_setting.h"
#include "template/model/zuf_face_binding_component.h"
#include "template/model/zuf_face_inset.h"
#include "template/model/zuf_face_mesh_component.h"
#include "template/model/zuf_facial_reform.h"
#include "template/model/zuf_filter_group.h"
#include "template/model/zuf_hair_color.h"
#include "template/model/zuf_head_inset.h"
#include "template/model/zuf_liquefaction.h"
#include "template/model/zuf_liquefaction_v6.h"
#include "template/model/zuf_lut_filter.h"
#include "template/model/zuf_makeup_eye_v6.h"
#include "template/model/zuf_makeup_eyebrow_v6.h"
#include "template/model/zuf_makeup_face.h"
#include "template/model/zuf_makeup_face_v6.h"
#include "template/model/zuf_makeup_face_v7.h"
#include "template/model/zuf_makeup_iris.h"
#include "template/model/zuf_makeup_iris_v6.h"
#include "template/model/zuf_makeup_lips.h"
#include "template/model/zuf_makeup_lips_v6.h"
#include "template/model/zuf_mesh_morph_component.h"
#include "template/model/zuf_pinch_face.h"
#include "template/model/zuf_smooth.h"
#include "template/model/zuf_stretch.h"
#include "component_checks.h"
#include "test_components.h"

namespace {

using nlohmann::json;

// Every class of this family with the defaults that are not 0, NO or empty,
// plus the keys whose spelling the documents fix. Components also write
// "type"; records must not.
const ZUFClassCase kFaceClasses[] = {
    {ZUFBasicBeautyPlaceHolder::classInfo(),
     R"({"type":"BasicBeautyPlaceHolder","smoothStatus":0,"beautyStatus":0,"makeupStatus":0})"},
    {ZUFBeauty::classInfo(),
     R"({"type":"Beauty","enableFaceFeature":true,"lipsType":2,"beautyExposure":50.0,"lutFoundationAlphaqfo":0.0,
         "beautySharpenqfo":0.0,"beautyVersion":"","lipsMaskPath":""})"},
    {ZUFBeautyBody::classInfo(),
     R"({"type":"BeautyBody","thinBodyParamMin":1.05,"thinBodyParamMax":1.2,"thinBodyParamOver":1.3,
         "autothinBodyStrength":0.0})"},
    {ZUFSmooth::classInfo(),
     R"({"type":"Smooth","smooth":0.6,"brightenEyeStrength":1.0,"exposureValue":50.0,"histogramMinVal":0,
         "histogramMaxVal":255,"smoothVersion":"v6","sharpenType":"SharpenDefault","overallSmooth":true})"},
    {ZUFExtraSetting::classInfo(),
     R"({"type":"ExtraSetting","enableRotation":true,"resetWhenStartRecord":true,"enableDowngradeAsset":true,
         "useMetal":false,"sync3dRenderEnable":false,"supportCameraPosition":0,"defaultCameraPosition":0})"},
    {ZUFFacialReform::classInfo(),
     R"({"type":"FacialReform","strength":1.0,"symmetry":true,"fixPoints":false,"width":720,"height":960,
         "points":[],"lastPoints":[],"stretchEnabled":false,"pinchFaceEnabled":false,"overallFactor":0.0,
         "qfoface":0.0,"facejaw":0.0,"basicFaceEyelarge":0.0,"reformSubType":""})"},
    {ZUFStretch::classInfo(), R"({"type":"Stretch","vFace":0.0,"mouthPosition":0.0})"},
    {ZUFPinchFace::classInfo(),
     R"({"type":"PinchFace","strength":1.0,"symmetry":true,"editMode":false,"width":720,"height":960,"points":[]})"},
    {ZUFLiquefaction::classInfo(),
     R"({"type":"Liquefaction","resourcePath":"","strength":0.0,"shortFaceStrength":0.0,"boundaryFixMode":0})"},
    {ZUFLiquefactionV6::classInfo(),
     R"({"type":"LiquefactionV6","liquefactionParams":[],"editMode":false,"enlargeeyeFactor":1.0})"},
    {ZUFLiquefactionParam::classInfo(),
     R"({"radiusX":0.0,"direction":0,"symmetry":true,"selected":true,"visible":true})"},
    {ZUFMakeupComponent::classInfo(), R"({"type":"MakeupComponent","minVisibility":0.8,"extraFlag":0})"},
    {ZUFMakeupEyebrowV6::classInfo(),
     R"({"type":"MakeupEyebrowV6","minVisibility":0.8,
         "cropRect":{"bottom":0.0,"left":0.0,"right":0.0,"top":0.0}})"},
    {ZUFMakeupEyeV6::classInfo(), R"({"type":"MakeupEyeV6","eyeMeshOptType":0,"minVisibility":0.8})"},
    {ZUFMakeupFace::classInfo(),
     R"({"type":"MakeupFace","faceExchangeImageDisableFaceCrop":false,"faceExchangeImageEnableOpacity":true})"},
    {ZUFMakeupFaceV6::classInfo(), R"({"type":"MakeupFaceV6","faceExchangeImageEnableOpacity":true})"},
    {ZUFMakeupFaceV7::classInfo(), R"({"type":"MakeupFaceV7","useless_for_macro":0,"faceImage":""})"},
    {ZUFMakeupIris::classInfo(), R"({"type":"MakeupIris","multRadius":0.72,"minVisibility":0.8})"},
    {ZUFMakeupIrisV6::classInfo(),
     R"({"type":"MakeupIrisV6","multRadius":0.308,"radiusScale":1.0,"maxRadiusFactor":0.5,"minVisibility":0.8,
         "enablePreMultiply":false,"enableRadiusScale":false})"},
    {ZUFMakeupLips::classInfo(), R"({"type":"MakeupLips","lipsType":"Color","minVisibility":0.8,"visMethod":0})"},
    {ZUFMakeupLipsV6::classInfo(),
     R"({"type":"MakeupLipsV6","lipsType":"Color","lipsDetailType":"Defualt","lipsTextureType":"Defualt",
         "minVisibility":0.8,"lipsMaskCropRect":{"bottom":0.0,"left":0.0,"right":0.0,"top":0.0}})"},
    {ZUFHairColor::classInfo(), R"({"type":"HairColor","effectList":[],"hairMask":"","yyMaskImage":""})"},
    {ZUFHairColorItem::classInfo(),
     R"({"effectType":"Image","imageBlendMode":"normal","imageFillMode":0,"maskType":0,"imagePath":""})"},
    {ZUFClusterColor::classInfo(),
     R"({"type":"ClusterColor","colorNum":4,"clusterColorNum":16,"colorReady":false,"isSync":false,
         "colorArray":[],"colorRenderTargetID":""})"},
    {ZUFLUTFilter::classInfo(), R"({"type":"LUTFilter","intensity":1.0,"src":""})"},
    {ZUFFilterGroup::classInfo(), R"({"type":"FilterGroup","id":0,"name":""})"},
    {ZUFBlendMode::classInfo(), R"({"type":"BlendMode","mode":"normal","alpha":1.0})"},
    {ZUFCrazyFace::classInfo(),
     R"({"type":"CrazyFace","modelIndex":-1,"models":[],"needCache":true,"progress":0.0,
         "method":"refine_morphing"})"},
    {ZUFCrazyFaceModel::classInfo(),
     R"({"blendAlpha":0.5,"distortionAlpha":0.5,"closeEye":false,"modelImageFacePoints":[],
         "modelImageFaceColor":[]})"},
    {ZUFExpressionTransfer::classInfo(),
     R"({"type":"ExpressionTransfer","cropY":0.5,"imageType":0,"driveType":0,"isEffectEnable":false,
         "inputResources":[]})"},
    {ZUFFaceInset::classInfo(),
     R"({"type":"FaceInset","modelVersion":"V5","Flip":0.0,"scale":{"x":0.0,"y":0.0},
         "cutRange":{"bottom":0.0,"left":0.0,"right":0.0,"top":0.0}})"},
    {ZUFHeadInset::classInfo(), R"({"type":"HeadInset","isCorrected":true,"blurRadius":3.0,"renderTarget":""})"},
    {ZUFMeshMorphComponent::classInfo(),
     R"({"type":"MeshMorphComponent","morphName":"","meshMorphModel":0,"blendShapeGroup":[]})"},
    {ZUFFaceMeshComponent::classInfo(),
     R"({"type":"FaceMeshComponent","useMesh":false,"face_index_":0,"face_type_":0,"mappingPath":""})"},
    {ZUFFaceBindingComponent::classInfo(),
     R"({"type":"FaceBindingComponent","trackingType":0,"posOffset":{"x":0.0,"y":0.0,"z":0.0}})"},
    {ZUFEyeSetting::classInfo(),
     R"({"eyeType":0,"leftLimit":-0.36,"rightLimit":0.36,"lowerLimit":-0.6,"upperLimit":0.6,"xSensitivity":2.0,
         "ySensitivity":3.0,"yOffset":0.0,"lookingDownBoost":2.0,"pitchYawRollAxis":[]})"},
};

// Runs the whole table, so a class added to kFaceClasses is covered here and in the round trip
// below without a new test.
TEST(ZUFFaceComponents, NewObjectsWriteTheirDefaultsAndRegister) {
    for (const ZUFClassCase& c : kFaceClasses) ExpectRegisteredWithDefaults(c);
}

// Defaults, converted names and nested records survive every way out and back.
TEST(ZUFFaceComponents, NewObjectsRoundTripThroughJSONCopyAndArchive) {
    // Only the class is passed on: the round trip compares an object with what comes back from it
    // and does not need the expected JSON of the row.
    for (const ZUFClassCase& c : kFaceClasses) ExpectNewObjectRoundTrips(c.cls);
}

// Exact key sets where the class layout matters: the makeup base keys come
// with every subclass, the lips classes have only the two they declare.
TEST(ZUFFaceComponents, MakeupClassesWriteTheirBaseKeysOrNot) {
    // These six keys come from the component base class, and each expected list below starts from
    // them.
    const std::vector<std::string> common{"componentID", "enabled", "entityId", "needReload", "paused", "type"};
    const std::vector<std::string> makeupBase{"faceImage", "faceMask",      "facePointsFile",
                                              "visMethod", "minVisibility", "extraFlag"};
    // The argument is taken by value, so the caller's list keeps its order. Sorting is needed
    // because the lists are built class by class while the written keys are compared in sorted
    // order; in that order a capital letter comes before the lower-case ones.
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    // The eye class adds four keys of its own to the two groups, 6 + 6 + 4 = 16 in all. The
    // comparison is exact, so a key that is lost and a key that is written without being expected
    // both fail.
    std::vector<std::string> eye = common;
    eye.insert(eye.end(), makeupBase.begin(), makeupBase.end());
    eye.insert(eye.end(), {"eyeImageName", "eyeCropImageName", "cropRect", "eyeMeshOptType"});
    EXPECT_EQ(WrittenKeys(ZUFMakeupEyeV6()), sorted(eye));

    // The lips list takes seven keys on top of the common six and skips makeupBase. visMethod and
    // minVisibility are spelled the same as in the makeup base but are declared by the lips class
    // itself, while faceImage, faceMask, facePointsFile and extraFlag must not appear.
    std::vector<std::string> lips = common;
    lips.insert(lips.end(), {"lipsMask", "lipsType", "lipsLut", "lipsColor", "lipsImage", "visMethod",
                             "minVisibility"});
    EXPECT_EQ(WrittenKeys(ZUFMakeupLips()), sorted(lips));
    // The shared key names do not make it a subclass. The class relation matters when a document
    // is read through a declared base class, as the test of the generations shows.
    EXPECT_FALSE(ZUFMakeupLipsV6::classInfo().isSubclassOf(ZUFMakeupComponent::classInfo()));
}

// Converted properties take a name, a decimal text or an integer; anything
// else leaves the property as it was; the name is written back.
TEST(ZUFFaceComponents, ConvertedPropertiesReadAndWriteNames) {
    // Each row gives the document, the property, the number it must hold after reading and the
    // value it is written back as. Text that is neither a name nor a number is not ignored but
    // reads as 0: "lut" differs from "Lut" in case and gives 0, "Image", although a new object has
    // "Color". In the same way "Normal" gives 0, "default", and not the "normal" of a new object.
    // A number without a name, such as 7 or -3, is written back as its decimal text, and the
    // blanks around " -3 " are not kept.
    const ZUFReadCase cases[] = {
        {R"({"type":"Smooth","sharpenType":"HighPass"})", "sharpenType", 1, "HighPass"},
        {R"({"type":"Smooth","sharpenType":"7"})", "sharpenType", 7, "7"},
        {R"({"type":"Smooth","sharpenType":1})", "sharpenType", 1, "HighPass"},
        {R"({"type":"Smooth","sharpenType":null})", "sharpenType", 0, "SharpenDefault"},
        {R"({"type":"Smooth","sharpenType":1.5})", "sharpenType", 0, "SharpenDefault"},
        {R"({"type":"Smooth"})", "sharpenType", 0, "SharpenDefault"},
        {R"({"type":"MakeupLipsV6","lipsDetailType":"Combine_Gloss_Shimmer","lipsTextureType":"Shuirun"})",
         "lipsDetailType", 3, "Combine_Gloss_Shimmer"},
        {R"({"type":"MakeupLipsV6","lipsDetailType":"Combine_Gloss_Shimmer","lipsTextureType":"Shuirun"})",
         "lipsTextureType", 1, "Shuirun"},
        {R"({"type":"MakeupLipsV6","lipsTextureType":"Shuirun"})", "lipsType", 1, "Color"},
        {R"({"type":"MakeupLips","lipsType":"lut"})", "lipsType", 0, "Image"},
        {R"({"type":"MakeupLips","lipsType":"Lut"})", "lipsType", 2, "Lut"},
        {R"({"type":"BlendMode","mode":"substract"})", "mode", 9, "substract"},
        {R"({"type":"BlendMode","mode":"v7_1021"})", "mode", 14, "v7_1021"},
        {R"({"type":"BlendMode","mode":"Normal"})", "mode", 0, "default"},
        {R"({"type":"CrazyFace","method":"morphing"})", "method", 0, "morphing"},
        {R"({"type":"CrazyFace","method":" -3 "})", "method", -3, "-3"},
        {R"({"type":"Beauty","lipsType":1})", "lipsType", 1, 1},
        {R"({"type":"Beauty","lipsType":"Lut"})", "lipsType", 2, 2},  // a plain number: names are not read
        {R"({"type":"FaceBindingComponent","trackingType":2})", "trackingType", 2, 2},
    };
    // Where a property has no converter, as with lipsType in Beauty, the number is written back as
    // a number and the text "Lut" leaves the default 2 in place.
    for (const ZUFReadCase& c : cases) ExpectReadAndWritten(c);

    // Reading into an existing object stores without a report.
    auto spy = std::make_shared<SpyPlatformDelegate>();
    // An object that already exists is needed here, because the table starts from documents and so
    // cannot tell a kept value from a default.
    ZUFSmooth smooth;
    // The delegate is attached before the read, so a report made by the mapper would be heard and
    // would fail the empty check.
    smooth.setPlatformChangeDelegate(spy);
    ASSERT_TRUE(jsonmodel::setFromJSONString(smooth, R"({"sharpenType":"HighPass"})"));
    EXPECT_EQ(smooth.sharpenType(), 1);
    EXPECT_TRUE(spy->heard.empty());
    // The property now holds 1 while its default is 0, so this null shows that the value is kept
    // and not reset. The null row of the table cannot tell the two apart, since there both are 0.
    ASSERT_TRUE(jsonmodel::setFromJSONString(smooth, R"({"sharpenType":null})"));
    EXPECT_EQ(smooth.sharpenType(), 1);
}

// The converters belong to the item class, so they must work both when an item is read by itself
// and when it is an element inside a HairColor component.
TEST(ZUFFaceComponents, HairColorItemsConvertWhereverTheyAreNested) {
    // Read by itself, both names go through their own tables: "Bleach" is 2 among the effect types
    // and "multiply" is 2 among the blend modes.
    auto item = jsonmodel::modelWithJSON<ZUFHairColorItem>(R"({"effectType":"Bleach","imageBlendMode":"multiply"})");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->effectType(), 2);
    EXPECT_EQ(item->imageBlendMode(), 2);

    // The read is declared as ZUFComponent, and the type key selects the real class, which the
    // dynamic cast confirms. The stray 7 in the array is no record and cannot become an item.
    auto hair = std::dynamic_pointer_cast<ZUFHairColor>(jsonmodel::modelWithJSON<ZUFComponent>(
        R"({"type":"HairColor","effectList":[{"effectType":"Lut","lutPath":"a","imageFillMode":3}, 7]})"));
    ASSERT_TRUE(hair);
    // One element of the two is left: the 7 is dropped without a gap or a null entry, and the read
    // as a whole still succeeds.
    ASSERT_EQ(hair->effectList().size(), 1u);
    const ZUFHairColorItem& first = *hair->effectList()[0];
    EXPECT_EQ(first.effectType(), 1);
    EXPECT_EQ(first.lutPath(), "a");
    // The document gives no blend mode for this item, so the 1 is the default of the class, and it
    // is written below as "normal".
    EXPECT_EQ(first.imageBlendMode(), 1);
    EXPECT_EQ(first.imageFillMode(), 3);
    // Writing goes through the component, so this checks that the converters of the element class
    // are also used on the way out. imageFillMode has no converter and stays the number 3.
    const json written = jsonmodel::toJSONObject(*hair)["effectList"][0];
    EXPECT_EQ(written["effectType"], "Lut");
    EXPECT_EQ(written["imageBlendMode"], "normal");
    EXPECT_EQ(written["imageFillMode"], 3);
}

// Each component's setter reports the key with the value: converted
// properties by name, plain numbers boxed by type, objects as themselves.
TEST(ZUFFaceComponents, SettersReportKeyAndValue) {
    // The expected values carry exact types because a report holds one of several alternatives: a
    // plain integer is reported as a 64-bit integer, a float stays a float, and a converted
    // property is text. A number without a name is reported as its digits, so mode 20 gives "20".
    // Setters do not limit their input either: an intensity of -2.5 is stored and reported as
    // given. The keys are those of the documents, including odd ones such as "Flip" and
    // "face_index_".
    const ZUFSetCase cases[] = {
        {ZUF_SET(ZUFSmooth, setSharpenType(1)), "sharpenType", std::string("HighPass")},
        {ZUF_SET(ZUFSmooth, setSharpenType(5)), "sharpenType", std::string("5")},
        {ZUF_SET(ZUFMakeupLipsV6, setLipsTextureType(2)), "lipsTextureType", std::string("Yaguang")},
        {ZUF_SET(ZUFMakeupLipsV6, setLipsType(9)), "lipsType", std::string("9")},
        {ZUF_SET(ZUFMakeupLips, setLipsType(2)), "lipsType", std::string("Lut")},
        {ZUF_SET(ZUFBlendMode, setMode(3)), "mode", std::string("screen")},
        {ZUF_SET(ZUFBlendMode, setMode(20)), "mode", std::string("20")},
        {ZUF_SET(ZUFCrazyFace, setMethod(1)), "method", std::string("separate_morphing")},
        {ZUF_SET(ZUFCrazyFace, setMethod(4)), "method", std::string("4")},
        {ZUF_SET(ZUFCrazyFace, setModelIndex(7)), "modelIndex", std::int64_t{7}},  // not checked against models
        {ZUF_SET(ZUFBeauty, setLipsType(1)), "lipsType", std::int64_t{1}},
        {ZUF_SET(ZUFBeauty, setBeautySharpenqfo(0.5f)), "beautySharpenqfo", 0.5f},
        {ZUF_SET(ZUFFacialReform, setQfoface(0.3f)), "qfoface", 0.3f},
        {ZUF_SET(ZUFLUTFilter, setIntensity(-2.5f)), "intensity", -2.5f},
        {ZUF_SET(ZUFFaceInset, setFlip(1.0f)), "Flip", 1.0f},
        {ZUF_SET(ZUFFaceMeshComponent, setFace_index_(2)), "face_index_", std::int64_t{2}},
        {ZUF_SET(ZUFFaceBindingComponent, setTrackingType(3)), "trackingType", std::int64_t{3}},
        {ZUF_SET(ZUFFilterGroup, setId(4)), "id", std::int64_t{4}},
        {ZUF_SET(ZUFExpressionTransfer, setInputResources(json::array({"a"}))), "inputResources",
         json::array({"a"})},
    };
    // The row carries the call itself, so one helper can run setters of different classes and
    // argument types.
    for (const ZUFSetCase& c : cases) ExpectSetterReport(c);
}

// Held records and arrays report when assigned; their own fields never do.
TEST(ZUFFaceComponents, RecordsReportOnlyWhenAssignedThroughTheComponent) {
    // One spy listens to all five components, so the order of its entries follows the order of the
    // assignments below, and the index of an entry tells which component sent it.
    auto spy = std::make_shared<SpyPlatformDelegate>();
    using Objects = std::vector<std::shared_ptr<ZUFSerializable>>;

    ZUFPinchFace pinch;
    pinch.setPlatformChangeDelegate(spy);
    auto point = std::make_shared<ZUFPointItem>();
    // Assigning the array is the change the component knows about, and it gives the first report.
    pinch.setPoints({point});
    // The point is already held by the component here, yet it has no delegate of its own, so this
    // edit goes unheard. To announce such a change a caller has to assign the points again.
    point->setPositionX(0.4f);

    ZUFMakeupEyeV6 eye;
    eye.setPlatformChangeDelegate(spy);
    // A new object already holds a rectangle, so it can be edited without being assigned first.
    // The edit goes straight to the record and passes the component by.
    eye.cropRect()->setTop(1.0f);
    auto rect = std::make_shared<ZUFRect>();
    // Replacing the whole rectangle does go through the component and is reported under
    // "cropRect".
    eye.setCropRect(rect);

    ZUFHairColor hair;
    hair.setPlatformChangeDelegate(spy);
    auto item = std::make_shared<ZUFHairColorItem>();
    hair.setEffectList({item});
    // Both of these properties have converters, and that makes no difference: a name is reported
    // just for properties set on a component, not on a record inside it.
    item->setEffectType(2);
    item->setImageBlendMode(3);

    ZUFFaceBindingComponent binding;
    binding.setPlatformChangeDelegate(spy);
    // The same pair of steps as for the rectangle, here with a vector: a field edit on the held
    // record first, then an assignment that is heard.
    binding.posOffset()->setX(2.0f);
    auto offset = std::make_shared<ZUFVec3>();
    binding.setPosOffset(offset);

    ZUFCrazyFace crazy;
    crazy.setPlatformChangeDelegate(spy);
    auto model = std::make_shared<ZUFCrazyFaceModel>();
    crazy.setModels({model});
    // A plain number and a JSON array are both changed on a model that is already assigned, and
    // neither is reported.
    model->setBlendAlpha(0.1f);
    model->setModelImageFacePoints(json::array({1.0}));

    // Twelve changes were made above, five assignments and seven field edits, and just the five
    // assignments may be heard. ASSERT is used because the lines below index into the list.
    ASSERT_EQ(spy->heard.size(), 5u);
    EXPECT_EQ(spy->heard[0].name, "points");
    // The elements are reported as base class pointers whatever their record class is. Comparing
    // the vectors compares pointers, so the report must hold the very point that was assigned and
    // not an equal copy.
    EXPECT_EQ(std::get<Objects>(spy->heard[0].value), Objects{point});
    EXPECT_EQ(spy->heard[1].name, "cropRect");
    // Again a comparison of addresses: it is the new rectangle that must be reported, not the one
    // whose top was edited before.
    EXPECT_EQ(std::get<std::shared_ptr<ZUFSerializable>>(spy->heard[1].value), rect);
    EXPECT_EQ(spy->heard[2].name, "effectList");
    EXPECT_EQ(std::get<Objects>(spy->heard[2].value), Objects{item});
    EXPECT_EQ(spy->heard[3].name, "posOffset");
    EXPECT_EQ(std::get<std::shared_ptr<ZUFSerializable>>(spy->heard[3].value), offset);
    EXPECT_EQ(spy->heard[4].name, "models");
}

// The mapper has to know the record class of each array, since the elements carry no type key. A
// wrong or missing element class would show up here as an empty array or as lost fields.
TEST(ZUFFaceComponents, ArrayElementsBecomeTheirRecords) {
    auto pinch = std::dynamic_pointer_cast<ZUFPinchFace>(jsonmodel::modelWithJSON<ZUFComponent>(
        R"({"type":"PinchFace","points":[{"positionX":0.25,"positionY":0.5}],"lastPoints":[{"fixed":true}]})"));
    ASSERT_TRUE(pinch);
    ASSERT_EQ(pinch->points().size(), 1u);
    // 0.25 and 0.5 have exact binary forms, so comparing the floats for equality is reliable here.
    EXPECT_EQ(pinch->points()[0]->positionX(), 0.25f);
    EXPECT_EQ(pinch->points()[0]->positionY(), 0.5f);
    // points and lastPoints share an element class but are separate arrays, so each is checked
    // with a field the other does not set.
    ASSERT_EQ(pinch->lastPoints().size(), 1u);
    EXPECT_TRUE(pinch->lastPoints()[0]->fixed());

    // The models hold an array of their own, so this covers two levels: a record in an array, and
    // a number array inside that record.
    auto crazy = std::dynamic_pointer_cast<ZUFCrazyFace>(jsonmodel::modelWithJSON<ZUFComponent>(
        R"({"type":"CrazyFace","modelIndex":5,"models":[{"blendAlpha":0.8,"modelImageFacePoints":[1,2,"x"]}]})"));
    ASSERT_TRUE(crazy);
    // An index of 5 is kept although there is a single model. Reading does not check it against
    // the list, so code that uses the index has to do so.
    EXPECT_EQ(crazy->modelIndex(), 5);
    ASSERT_EQ(crazy->models().size(), 1u);
    const ZUFCrazyFaceModel& model = *crazy->models()[0];
    EXPECT_EQ(model.blendAlpha(), 0.8f);
    // Fields the document leaves out keep the defaults of the record, here 0.5, also when the
    // record is created as an array element.
    EXPECT_EQ(model.distortionAlpha(), 0.5f);
    // Elements of the wrong kind are dropped one by one: "x" goes, and 1 and 2 stay in their
    // order.
    EXPECT_EQ(model.modelImageFacePoints(), json::array({1, 2}));
    EXPECT_FALSE(model.closeEye());

    // Without a type key the class named in the call is used, so a concrete component can be read
    // from a bare document.
    auto reform = jsonmodel::modelWithJSON<ZUFFacialReform>(R"({"points":[{"positionX":1}],"lastPoints":[]})");
    ASSERT_TRUE(reform);
    EXPECT_EQ(reform->points().size(), 1u);
    auto liquefy = jsonmodel::modelWithJSON<ZUFLiquefactionV6>(R"({"liquefactionParams":[{"radiusX":3,"direction":2}]})");
    ASSERT_TRUE(liquefy);
    ASSERT_EQ(liquefy->liquefactionParams().size(), 1u);
    // The document writes the integer 3 for a float field, and it is converted instead of being
    // refused.
    EXPECT_EQ(liquefy->liquefactionParams()[0]->radiusX(), 3.0f);
    EXPECT_EQ(liquefy->liquefactionParams()[0]->direction(), 2);
    // A new parameter is visible unless the document says otherwise, so leaving the key out must
    // not hide it.
    EXPECT_TRUE(liquefy->liquefactionParams()[0]->visible());
    auto cluster = jsonmodel::modelWithJSON<ZUFClusterColor>(R"({"colorArray":[{"r":0.5,"area":2}]})");
    ASSERT_TRUE(cluster);
    ASSERT_EQ(cluster->colorArray().size(), 1u);
    EXPECT_EQ(cluster->colorArray()[0]->area(), 2.0f);
    auto morph = jsonmodel::modelWithJSON<ZUFMeshMorphComponent>(
        R"({"blendShapeGroup":[{"blendShapeName":"jawOpen","blendShapeValue":0.5}]})");
    ASSERT_TRUE(morph);
    ASSERT_EQ(morph->blendShapeGroup().size(), 1u);
    EXPECT_EQ(morph->blendShapeGroup()[0]->blendShapeName(), "jawOpen");
    auto transfer = jsonmodel::modelWithJSON<ZUFExpressionTransfer>(R"({"inputResources":["a",1,"b"]})");
    ASSERT_TRUE(transfer);
    // This array takes strings, so here it is the number 1 that is dropped, the reverse of the
    // point array above.
    EXPECT_EQ(transfer->inputResources(), json::array({"a", "b"}));
    auto eye = jsonmodel::modelWithJSON<ZUFEyeSetting>(R"({"pitchYawRollAxis":[0,1,"z"],"leftLimit":-2})");
    ASSERT_TRUE(eye);
    EXPECT_EQ(eye->pitchYawRollAxis(), json::array({0, 1}));
    // The value lies well beyond the default of -0.36 and is stored as read, so the limits
    // themselves are not limited.
    EXPECT_EQ(eye->leftLimit(), -2.0f);
}

// Each generation is its own class; similar classes never compare equal.
TEST(ZUFFaceComponents, GenerationsAreSeparateClasses) {
    // Both classes get the same image, so the type is the one thing that can tell their JSON
    // apart.
    ZUFMakeupFace face;
    ZUFMakeupFaceV6 faceV6;
    face.setFaceImage("f.png");
    faceV6.setFaceImage("f.png");
    json written = jsonmodel::toJSONObject(face);
    json writtenV6 = jsonmodel::toJSONObject(faceV6);
    EXPECT_EQ(written["type"], "MakeupFace");
    EXPECT_EQ(writtenV6["type"], "MakeupFaceV6");
    // The type is checked first and then taken out; what remains must match key by key, which
    // shows that the two generations write the same properties and defaults.
    written.erase("type");
    writtenV6.erase("type");
    EXPECT_EQ(written, writtenV6);
    // Equal contents are not enough: isEqual also asks for the same class.
    EXPECT_FALSE(face.isEqual(faceV6));

    // The declared class is the common base, and the type key may lead to one of its subclasses,
    // here MakeupFaceV6.
    auto read = jsonmodel::modelWithJSON<ZUFMakeupComponent>(R"({"type":"MakeupFaceV6","faceImage":"g"})");
    ASSERT_TRUE(read);
    // Each class has a single class object, so comparing addresses identifies the class exactly,
    // where a check for a subclass would also accept relatives.
    EXPECT_EQ(&read->modelClass(), &ZUFMakeupFaceV6::classInfo());
    // A lips class is no makeup component: the declared class is kept.
    read = jsonmodel::modelWithJSON<ZUFMakeupComponent>(R"({"type":"MakeupLips"})");
    ASSERT_TRUE(read);
    // The type names a real class, but returning a lips object as a makeup component would break
    // the declared pointer type. The read still succeeds and gives a plain MakeupComponent.
    EXPECT_EQ(&read->modelClass(), &ZUFMakeupComponent::classInfo());

    // Stretch and FacialReform both have a chin property. Setting the same value on each shows
    // that a shared property does not make them equal either.
    ZUFStretch stretch;
    ZUFFacialReform reform;
    stretch.setChin(0.2f);
    reform.setChin(0.2f);
    EXPECT_FALSE(stretch.isEqual(reform));
    auto stretchRead = jsonmodel::modelWithJSON<ZUFComponent>(R"({"type":"Stretch","chin":0.2})");
    ASSERT_TRUE(stretchRead);
    EXPECT_EQ(&stretchRead->modelClass(), &ZUFStretch::classInfo());
    // Two separate objects are equal here because components compare by class and contents, unlike
    // entities, which compare by identity. The 0.2 of the document also has to arrive as the same
    // float as the 0.2f given to the setter.
    EXPECT_TRUE(stretchRead->isEqual(stretch));
}

}  // namespace
