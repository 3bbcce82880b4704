// AI data records: converting initialisers give plain records (or none, for
// the 3D feature) and never keep what they are given; computed face fields
// read empty; the face payload shares its sizes with the base; isEmpty.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "template/facade/nimbo_3dmm_feature.h"
#include "template/facade/nimbo_ai_data.h"
#include "template/facade/nimbo_ai_data_utility.h"
#include "template/facade/nimbo_face_data.h"
#include "template/facade/nimbo_face_feature.h"

namespace {

// Stands for a back-end result record: the records must not look into it.
const int kAiRecordsRawResult[4] = {1, 2, 3, 4};

}  // namespace

TEST(NimboAIRecords, ConvertingInitialisersKeepNothing) {
    // Both arguments are non-empty on purpose: a record that stored either one would show it in
    // key(), data() or convertToRawInfo().
    auto data = NimboAIData::initWithRawInfo(kAiRecordsRawResult, "k");
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->key().empty());
    EXPECT_EQ(data->data(), nullptr);
    EXPECT_EQ(data->convertToRawInfo(), nullptr);
    // Null input still gives a record, so a caller can't tell bad input from good by the returned
    // pointer.
    ASSERT_NE(NimboAIData::initWithRawInfo(nullptr, ""), nullptr);

    auto face_data = NimboFaceData::initWithRawFaceInfo(kAiRecordsRawResult);
    ASSERT_NE(face_data, nullptr);
    EXPECT_FALSE(face_data->faceFeatures().has_value());
    EXPECT_EQ(face_data->getDetectImageData(), nullptr);
    EXPECT_EQ(face_data->convertToRawFaceInfo(), nullptr);
    ASSERT_NE(NimboAIBaseData::initWithRawInfo(kAiRecordsRawResult), nullptr);
    ASSERT_NE(NimboAIBaseFeature::initWithRawInfo(kAiRecordsRawResult), nullptr);
    ASSERT_NE(NimboFaceFeature::initWithRawFaceFeature(kAiRecordsRawResult), nullptr);
    // Unlike the initialisers above, the utility returns null even for a non-null object and a
    // named type.
    EXPECT_EQ(NimboAIDataUtility::convertNimboObjectToSpecifiedAIBaseData(kAiRecordsRawResult, "face"), nullptr);
}

TEST(NimboAIRecords, The3DFeatureExistsOnlyWhenMadePlain) {
    // A real pointer and null must give the same answer. The casts give both list elements one
    // type; without them the list's type could not be deduced.
    for (const void* raw : {static_cast<const void*>(kAiRecordsRawResult), static_cast<const void*>(nullptr)}) {
        EXPECT_EQ(Nimbo3DMMFeature::initWithRawInfo(raw), nullptr);
        EXPECT_EQ(Nimbo3DMMFeature::initWithFace3DMMInfo(raw), nullptr);
        EXPECT_EQ(Nimbo3DMMFeature::initWithVQAIFace3DResult(raw), nullptr);
    }

    Nimbo3DMMFeature feature;
    // Two opposite corners with different values show that the whole matrix is stored, not just
    // its first element.
    SCNMatrix4 pose;
    pose.m11 = 2.0f;
    pose.m44 = -1.0f;
    feature.setTrans_matrix(pose);
    feature.setEuler(SCNVector3{0.1f, 0.2f, 0.3f});
    feature.setTranslate(CGPoint{4.0, 5.0});
    feature.setIs_kissing(true);
    // The count is stored as given and not tied to the array: it stays 52 although exp receives
    // three elements, which are null pointers because only their number is checked.
    feature.setExpNum(52);
    feature.setExp(std::vector<std::shared_ptr<NSObject>>(3));
    EXPECT_EQ(feature.trans_matrix().m11, 2.0f);
    EXPECT_EQ(feature.trans_matrix().m44, -1.0f);
    // trans_matrix and transform are separate fields, so the 2 written to the first must not
    // appear in the second.
    EXPECT_EQ(feature.transform().m11, 0.0f);
    EXPECT_EQ(feature.euler().z, 0.3f);
    EXPECT_EQ(feature.translate().y, 5.0);
    EXPECT_TRUE(feature.is_kissing());
    EXPECT_EQ(feature.expNum(), 52u);
    ASSERT_TRUE(feature.exp().has_value());
    EXPECT_EQ(feature.exp()->size(), 3u);
    // Setting exp must leave raw_exp absent; neither is derived from the other.
    EXPECT_FALSE(feature.raw_exp().has_value());
    EXPECT_EQ(feature.convertToRawInfo(), nullptr);
}

TEST(NimboAIRecords, NewFaceFeatureReadsEmpty) {
    NimboFaceFeature face;
    EXPECT_FALSE(face.hasOutline());
    // The arrays must be absent, which differs from present with no elements. The list holds its
    // own copies of the getters' results, so the references stay valid throughout the loop.
    for (const NimboArray& points :
         {face.faceFeaturePoints(), face.faceFeatureVisibility(), face.faceFeatureRawPoints(),
          face.faceFeatureRawVisibility(), face.faceFeature256Points(), face.faceFeature256Visibility(),
          face.faceFeature3DPoints()}) {
        EXPECT_FALSE(points.has_value());
    }
    EXPECT_EQ(face.faceOriginDataModel(), nullptr);
    // All sixteen members are checked because the expected default is the zero matrix, not the
    // identity: m11, m22, m33 and m44 are 0 as well.
    const SCNMatrix4 m = face.transform3D();
    const float values[16] = {m.m11, m.m12, m.m13, m.m14, m.m21, m.m22, m.m23, m.m24,
                              m.m31, m.m32, m.m33, m.m34, m.m41, m.m42, m.m43, m.m44};
    for (float v : values) EXPECT_EQ(v, 0.0f);
    EXPECT_TRUE(face.expression().is_null());
}

TEST(NimboAIRecords, FaceDataSharesTheBaseSizes) {
    NimboFaceData face_data;
    // Writing through the base and reading through the derived type, then the reverse, would fail
    // if NimboFaceData declared size fields of its own that hid the base's.
    NimboAIBaseData& base = face_data;
    base.setDetectImageSize(CGSize{640.0, 480.0});
    EXPECT_EQ(face_data.detectImageSize().width, 640.0);
    face_data.setRenderSize(CGSize{1.0, 2.0});
    face_data.setCameraSize(CGSize{3.0, 4.0});
    EXPECT_EQ(base.renderSize().height, 2.0);
    EXPECT_EQ(base.cameraSize().width, 3.0);
}

TEST(NimboAIRecords, IsEmptyUntilFeaturesHoldAnElement) {
    NimboAIBaseData data;
    EXPECT_TRUE(data.isEmpty());
    // A present but empty array counts as empty too, so isEmpty can't rely on has_value() alone.
    data.setFeatures(std::vector<std::shared_ptr<NSObject>>{});
    EXPECT_TRUE(data.isEmpty());
    // Only the number of elements counts: a face feature with nothing set in it still makes the
    // record non-empty.
    data.setFeatures(std::vector<std::shared_ptr<NSObject>>{std::make_shared<NimboFaceFeature>()});
    EXPECT_FALSE(data.isEmpty());
    // Going back to an absent array must make the record empty again, so the answer has to follow
    // the current features.
    data.setFeatures(std::nullopt);
    EXPECT_TRUE(data.isEmpty());
}
