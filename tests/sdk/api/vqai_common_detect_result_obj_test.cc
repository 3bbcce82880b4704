/*
 * Feeds hand-made items into a result object and checks what its getters return. updateFeature
 * takes over the item's values and joins the two point lists into x, y pairs; the image size is
 * set separately and decides, together with the points, whether the result is valid. A null item
 * resets ids, sizes and confidences but not the angles or the stored item, so the order of updates
 * on one object matters.
 */
#include "sdk/api/vqai_common_detect_result_obj.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A hand-like item: 23 key points (i, 100 + i), box confidence 0.25, item
// confidence 0.75, euler angles (10, 20, 30).
vqailib::VQDetectCommonItemParams CommonResultItem() {
    vqailib::VQDetectCommonItemParams item;
    item.trace_id = 4;
    item.frame = vqailib::DetectItemBaseFrame{1.5f, 2.5f, 30, 40, 0.25f};
    item.confidence = 0.75f;
    item.index = 2;
    item.classifyConfidence = 0.6f;
    item.eulerAngle = {10, 20, 30};
    // x and y run in different ranges, so swapped coordinates would show up in the checks.
    for (int i = 0; i < 23; ++i) {
        item.point_x.push_back(static_cast<float>(i));
        item.point_y.push_back(100.0f + i);
    }
    return item;
}

TEST(VQAICommonDetectResultObjTest, NewObjectIsZeroAndBaseAnswersNothing) {
    const auto base = std::make_shared<VQAIBaseDetectResult>();
    EXPECT_EQ(base->trace_id(), 0);
    EXPECT_EQ(base->classify(), 0);
    EXPECT_EQ(base->frame().size.width, 0.0);
    EXPECT_FALSE(base->isValid());
    EXPECT_EQ(base->getFeatures(), nullptr);
    EXPECT_EQ(base->getFeatureVisibility(), nullptr);
    EXPECT_EQ(base->getFeatureCount(), 0u);
}

TEST(VQAICommonDetectResultObjTest, UpdateTakesTheItemsFields) {
    const auto result = std::make_shared<VQAICommonDetectResultObj>();
    const vqailib::VQDetectCommonItemParams item = CommonResultItem();
    result->updateFeature(&item);
    EXPECT_EQ(result->trace_id(), 4);
    EXPECT_FLOAT_EQ(result->confidence(), 0.75f);  // the item's, not the box's
    EXPECT_DOUBLE_EQ(result->frame().origin.x, 1.5);
    EXPECT_DOUBLE_EQ(result->frame().size.height, 40.0);
    EXPECT_EQ(result->classify(), 2);
    EXPECT_FLOAT_EQ(result->classifyConfidence(), 0.6f);
    EXPECT_FLOAT_EQ(result->pitch(), 10.0f);
    EXPECT_FLOAT_EQ(result->yaw(), 20.0f);
    EXPECT_FLOAT_EQ(result->roll(), 30.0f);
    ASSERT_EQ(result->getFeatureCount(), 23u);
    const float(*points)[2] = result->getFeatures();
    ASSERT_NE(points, nullptr);
    // Last of the 23 pairs: x is 22 and y is 100 + 22.
    EXPECT_FLOAT_EQ(points[22][0], 22.0f);
    EXPECT_FLOAT_EQ(points[22][1], 122.0f);
    EXPECT_EQ(result->getFeatureVisibility(), nullptr);
    EXPECT_EQ(result->feature().point_x.size(), 23u);

    // Valid only with a positive image size, which the caller sets.
    EXPECT_FALSE(result->isValid());
    result->setImage_width(640);
    EXPECT_FALSE(result->isValid());
    result->setImage_height(480);
    EXPECT_TRUE(result->isValid());

    // Two angles keep the earlier ones; unequal point lists pair up to the
    // shorter one; no points is not valid.
    vqailib::VQDetectCommonItemParams second = CommonResultItem();
    // A list of two angles is ignored as a whole, so pitch stays 10 instead of becoming 1.
    second.eulerAngle = {1, 2};
    // 23 x values against 5 y values leave 5 pairs.
    second.point_y.resize(5);
    result->updateFeature(&second);
    EXPECT_FLOAT_EQ(result->pitch(), 10.0f);
    EXPECT_EQ(result->getFeatureCount(), 5u);
    second.point_x.clear();
    result->updateFeature(&second);
    EXPECT_EQ(result->getFeatures(), nullptr);
    EXPECT_FALSE(result->isValid());
}

TEST(VQAICommonDetectResultObjTest, NullItemResetsBaseFieldsAndKeepsTheStoredItem) {
    VQAICommonDetectResultObj result;
    const vqailib::VQDetectCommonItemParams item = CommonResultItem();
    result.updateFeature(&item);
    // Without a size set here, the zero width expected after the null update would prove nothing.
    result.setImage_width(640);
    result.setImage_height(480);
    result.updateFeature(nullptr);
    // -1 marks a reset result, unlike the 0 of a new base object.
    EXPECT_EQ(result.trace_id(), -1);
    EXPECT_EQ(result.classify(), -1);
    EXPECT_EQ(result.image_width(), 0.0f);
    EXPECT_EQ(result.confidence(), 0.0f);
    EXPECT_EQ(result.classifyConfidence(), 0.0f);
    EXPECT_DOUBLE_EQ(result.frame().origin.x, 0.0);
    EXPECT_DOUBLE_EQ(result.frame().size.width, 0.0);
    EXPECT_FLOAT_EQ(result.roll(), 30.0f);  // euler is not reset
    EXPECT_EQ(result.getFeatureCount(), 0u);
    // The stored item still has its old id while the feature count is 0, so feature() alone does
    // not tell whether the result is current.
    EXPECT_EQ(result.feature().trace_id, 4);
}

}  // namespace
