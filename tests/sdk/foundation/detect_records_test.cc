/*
 * Checks the detection records: a single item, a result that holds a list of items, and the free
 * functions that compare, reset and rotate them. Records are read through their own fields and
 * through the DetectFeatureProtocol interface, where an item acts as a list of one. Item builds a
 * record with just a box, and OneItemResult adds angles and points for the rotation tests. Those
 * use a 100 x 50 image, so that swapped sides show up in the numbers. The last test undoes an
 * orientation and copies the result into a map of untyped pointers.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "sdk/foundation/detect_common_result.h"

namespace vqailib {
namespace {

VQDetectCommonItemParams Item(float x, float y, float w, float h) {
    VQDetectCommonItemParams item;
    item.frame.x = x;
    item.frame.y = y;
    item.frame.w = w;
    item.frame.h = h;
    return item;
}

void ExpectBox(const DetectItemBaseFrame& f, float x, float y, float w, float h) {
    EXPECT_FLOAT_EQ(f.x, x);
    EXPECT_FLOAT_EQ(f.y, y);
    EXPECT_FLOAT_EQ(f.w, w);
    EXPECT_FLOAT_EQ(f.h, h);
}

TEST(DetectRecordsTest, DefaultItemAndItsReadInterface) {
    const VQDetectCommonItemParams item;
    EXPECT_EQ(item.cls_type_, 0x66656173);
    EXPECT_EQ(item.trace_id, 0);
    EXPECT_EQ(item.age, -1);
    EXPECT_EQ(item.gender, -1);
    EXPECT_EQ(item.index, -1);
    EXPECT_EQ(item.pointsCount, 0);
    EXPECT_TRUE(item.point.empty() && item.point_x.empty() && item.eulerAngle.empty() && item.v_extString.empty());
    EXPECT_EQ(item.history, nullptr);
    const DetectFeatureProtocol& p = item;
    // An item counts as one feature and does not check the index it is given, so index 5 below
    // still returns the item itself.
    EXPECT_EQ(p.GetFeatureCount(), 1u);
    EXPECT_EQ(p.GetPointsCount(0), 0u);
    EXPECT_EQ(p.GetPoint4fList(0), nullptr);
    EXPECT_EQ(p.GetPoint2fList(0), nullptr);
    EXPECT_EQ(p.GetOrientation(), VQ_ORIENTATION_UP);
    EXPECT_EQ(p.GetFeatureAtIndex(5), &p);

    VQDetectCommonItemParams with_points = Item(1, 2, 3, 4);
    with_points.trace_id = 8;
    with_points.image_width = 64;
    with_points.point.resize(2);
    with_points.point[1].z = 7;
    with_points.pointsCount = 40;  // the read interface counts `point`
    const DetectFeatureProtocol& q = with_points;
    EXPECT_EQ(q.GetTraceId(), 8);
    EXPECT_EQ(q.GetPointsCount(3), 2u);
    EXPECT_EQ(q.GetPoint4fList(0)[1].z, 7);
    EXPECT_EQ(q.GetImageSize(0).x, 64);
    EXPECT_EQ(q.GetFrame(0).h, 4);
    EXPECT_EQ(with_points.frame.point4f().w, 4);
}

TEST(DetectRecordsTest, ResultReadsItsItemsAndRefusesOtherIndexes) {
    VQDetectCommonResultStruct result;
    EXPECT_EQ(result.cls_type_, 0x66656173);
    EXPECT_EQ(result.GetOrientation(), VQ_ORIENTATION_UP);
    result.image_width = 100;
    result.items = {Item(1, 1, 1, 1), Item(2, 2, 2, 2), Item(3, 4, 5, 6)};
    result.items[2].point.resize(3);
    EXPECT_EQ(result.GetFeatureCount(), 3u);
    EXPECT_EQ(result.GetTraceId(), -1);
    EXPECT_EQ(result.GetFrame(2).x, 3);
    EXPECT_EQ(result.GetFrame(2).h, 6);
    EXPECT_EQ(result.GetPointsCount(2), 3u);
    // The returned list is the item's own storage, not a copy, so resizing `point` can leave an
    // earlier pointer dangling.
    EXPECT_EQ(result.GetPoint4fList(2), result.items[2].point.data());
    EXPECT_EQ(result.GetFeatureAtIndex(1), &result.items[1]);
    EXPECT_EQ(result.GetImageSize(7).x, 100);
    // With three items the valid indexes are 0 to 2, so 3 is the first one past the end. A refused
    // index gives a null pointer, a zero count or an empty box. The image size above belongs to
    // the whole result, which is why it answers for index 7.
    for (int bad : {-1, 3, 1000}) {
        EXPECT_EQ(result.GetFeatureAtIndex(bad), nullptr) << bad;
        EXPECT_EQ(result.GetFrame(bad).w, 0) << bad;
        EXPECT_EQ(result.GetPointsCount(bad), 0u) << bad;
        EXPECT_EQ(result.GetPoint4fList(bad), nullptr) << bad;
        EXPECT_EQ(result.GetPoint2fList(bad), nullptr) << bad;
    }
}

TEST(DetectRecordsTest, CopiesShareHistoryAndResetKeepsTheBox) {
    VQDetectCommonItemParams item = Item(5, 6, 7, 8);
    item.history = std::make_shared<VQDetectCommonItemParamsHistory>();
    EXPECT_EQ(item.history->window_length, 7);
    item.point.resize(2);
    item.point_x = {1, 2};
    item.point_y = {3, 4};
    item.pointsCount = 2;
    item.heightMap = {0.5f};
    item.index = 3;
    item.confidence = 0.9f;
    item.classifyConfidence = 0.8f;
    item.classifyName = "open";
    item.eulerAngle = {1, 2, 3};
    item.v_extInt = {4};

    VQDetectCommonItemParams copy = item;
    // The copy shares the history object instead of cloning it: one object with two owners. A
    // change made through either record is seen by both.
    EXPECT_EQ(item.history.use_count(), 2);
    EXPECT_EQ(copy.classifyName, "open");
    // Self-assignment must keep the lists; an assignment that cleared its target first would lose
    // both values.
    copy = copy;
    EXPECT_EQ(copy.point_x.size(), 2u);

    // The reset is partial. It clears point_x, point_y, heightMap, the count, the index and both
    // confidences, but keeps the frame, `point`, classifyName, eulerAngle, v_extInt and history.
    // Code that reuses a record must not expect those to be empty.
    DetectCommonItemResetToDefaultParamsWithoutFrame(&copy);
    ExpectBox(copy.frame, 5, 6, 7, 8);
    EXPECT_EQ(copy.point.size(), 2u);
    EXPECT_TRUE(copy.point_x.empty() && copy.point_y.empty() && copy.heightMap.empty());
    EXPECT_EQ(copy.pointsCount, 0);
    EXPECT_EQ(copy.index, -1);
    EXPECT_EQ(copy.confidence, 0);
    EXPECT_EQ(copy.classifyConfidence, 0);
    EXPECT_EQ(copy.classifyName, "open");
    EXPECT_EQ(copy.eulerAngle.size(), 3u);
    EXPECT_EQ(copy.v_extInt.size(), 1u);
    EXPECT_EQ(copy.history, item.history);
}

TEST(DetectRecordsTest, OverlapAndDistance) {
    // Two 10 x 10 boxes shifted by 5 share 5 x 10 = 50 and cover 100 + 100 - 50 = 150, hence 50 /
    // 150. Boxes that only touch share no area and give 0.
    const struct {
        VQAIRect4f a, b;
        float iou;
    } cases[] = {
        {{0, 0, 10, 10}, {0, 0, 10, 10}, 1.0f},
        {{0, 0, 10, 10}, {10, 0, 10, 10}, 0.0f},  // touching at an edge
        {{0, 0, 10, 10}, {0, 10, 10, 10}, 0.0f},
        {{0, 0, 10, 10}, {5, 0, 10, 10}, 50.0f / 150.0f},
        {{0, 0, 10, 10}, {30, 30, 1, 1}, 0.0f},
    };
    for (const auto& c : cases) {
        const VQDetectCommonItemParams a = Item(c.a.x, c.a.y, c.a.w, c.a.h), b = Item(c.b.x, c.b.y, c.b.w, c.b.h);
        EXPECT_FLOAT_EQ(VQDetectCommonItemFrameIOU(a, b), c.iou) << c.b.x << "," << c.b.y;
        EXPECT_FLOAT_EQ(VQDetectCommonItemFrameIOU(b, a), c.iou);
    }
    // The boxes have equal size, so corners and centres are both offset by (3, 4), and sqrt(9 +
    // 16) = 5.
    EXPECT_FLOAT_EQ(VQDetectCommonItemFrameDistance(Item(0, 0, 10, 10), Item(3, 4, 10, 10)), 5.0f);
}

// Each call builds a fresh result, because the functions under test change their argument in
// place. The third angle is stored as 30 in both eulerAngle and euler, so a test can tell which of
// the two a rotation updates.
VQDetectCommonResultStruct OneItemResult() {
    VQDetectCommonResultStruct result;
    result.image_width = 100;
    result.image_height = 50;
    result.items = {Item(10, 5, 20, 10)};
    VQDetectCommonItemParams& item = result.items[0];
    item.image_width = 100;
    item.image_height = 50;
    item.eulerAngle = {1, 2, 30};
    item.point_x = {10, 20};
    item.point_y = {5, 15};
    item.pointsCount = 2;
    item.point = {VQAIPoint4f{1, 2, 3, 4}};
    item.euler[2] = 30;
    return result;
}

TEST(DetectRecordsTest, HalfTurnOfAResult) {
    VQDetectCommonResultStruct result = OneItemResult();
    DetectCommonResultApplyRotation(&result, VQ_ORIENTATION_180);
    const VQDetectCommonItemParams& item = result.items[0];
    // The far edge of the box becomes the near one: x = 100 - 10 - 20 = 70 and y = 50 - 5 - 10 =
    // 35. Points have no extent, so x 10 becomes 90 and y 15 becomes 35.
    ExpectBox(item.frame, 70, 35, 20, 10);
    EXPECT_EQ(result.image_width, 100);
    EXPECT_EQ(result.image_height, 50);
    EXPECT_FLOAT_EQ(item.eulerAngle[2], 30 - 180);
    EXPECT_EQ(item.point_x[0], 90);
    EXPECT_EQ(item.point_y[1], 35);
    // Applying a rotation does not record it here; the reverse function tested further down does
    // set the orientation.
    EXPECT_EQ(result.orientation, VQ_ORIENTATION_UP);

    VQDetectCommonResultStruct two_angles = OneItemResult();
    // With two angles there is no third entry to turn, and the last one present must not be turned
    // in its place.
    two_angles.items[0].eulerAngle = {1, 30};
    DetectCommonResultApplyRotation(&two_angles, VQ_ORIENTATION_180);
    EXPECT_EQ(two_angles.items[0].eulerAngle[1], 30);
}

TEST(DetectRecordsTest, QuarterTurnSwapsTheSizeAndKeepsPoint) {
    VQDetectCommonResultStruct result = OneItemResult();
    result.items[0].pointsCount = 5;  // more than the lists hold: only two are mapped
    DetectCommonResultApplyRotation(&result, VQ_ORIENTATION_270);  // (x, y) -> (y, w - x)
    const VQDetectCommonItemParams& item = result.items[0];
    EXPECT_EQ(result.image_width, 50);
    EXPECT_EQ(result.image_height, 100);
    // By the mapping above, (10, 5) goes to (5, 100 - 10) = (5, 90) and (20, 15) goes to (15, 80).
    EXPECT_EQ(item.point_x[0], 5);
    EXPECT_EQ(item.point_y[0], 90);
    EXPECT_EQ(item.point_x[1], 15);
    EXPECT_EQ(item.point_y[1], 80);
    // `point`, the item's own image size and euler keep their old values, so after a quarter turn
    // they no longer match the result's size.
    EXPECT_EQ(item.point[0].x, 1);
    EXPECT_EQ(item.image_width, 100);
    EXPECT_EQ(item.euler[2], 30);
    EXPECT_FLOAT_EQ(item.eulerAngle[2], 30 + 90);
    // The right edge, 10 + 20 = 30, gives the new top: 100 - 30 = 70. Width and height change
    // places.
    ExpectBox(item.frame, 5, 70, 10, 20);
}

TEST(DetectRecordsTest, ReverseOrientationAndSaveToMap) {
    // Orientation 1: no transform, the map's first entry receives a copy.
    VQDetectCommonResultStruct result = OneItemResult();
    VQDetectCommonResultStruct published;
    published.items.resize(4);
    int other = 0;
    // The pointers are untyped, so a record goes in as its BaseData base: a void pointer may only
    // be cast back to the type it was made from. The map sorts by key, which makes "a" the first
    // entry; "b" points at a plain int and must not be read as a record.
    std::map<std::string, void*> outputs = {{"a", static_cast<BaseData*>(&published)}, {"b", &other}};
    DetectCommonResultReverseOrientationAndSaveToMap(outputs, &result, VQ_ORIENTATION_UP);
    ExpectBox(result.items[0].frame, 10, 5, 20, 10);
    // The four old items are replaced, not added to.
    ASSERT_EQ(published.items.size(), 1u);
    ExpectBox(published.items[0].frame, 10, 5, 20, 10);
    EXPECT_EQ(published.image_height, 50);

    // Orientation 4 goes back through 2; a map without a usable first value only transforms.
    for (auto map : {std::map<std::string, void*>{}, std::map<std::string, void*>{{"a", nullptr}}}) {
        VQDetectCommonResultStruct r = OneItemResult();
        // Undoing 90 applies the 270 turn, so the box lands where the quarter-turn test put it,
        // and the orientation passed in is stored in the result.
        DetectCommonResultReverseOrientationAndSaveToMap(map, &r, VQ_ORIENTATION_90);
        EXPECT_EQ(r.orientation, VQ_ORIENTATION_90);
        EXPECT_EQ(r.image_width, 50);
        ExpectBox(r.items[0].frame, 5, 70, 10, 20);
    }

    // A first value of another record type is not written; the result itself gets no self-copy.
    VQDetectCommonItemParams not_a_result;
    VQDetectCommonResultStruct r = OneItemResult();
    // An item and a result carry the same cls_type_ value, so that tag alone cannot tell them
    // apart here.
    DetectCommonResultReverseOrientationAndSaveToMap({{"a", static_cast<BaseData*>(&not_a_result)}}, &r,
                                                     VQ_ORIENTATION_180);
    EXPECT_EQ(not_a_result.frame.w, 0);
    // Source and destination are the same object. Orientation 1 also leaves the stored orientation
    // alone, so the 180 from the previous call is still there.
    DetectCommonResultReverseOrientationAndSaveToMap({{"a", static_cast<BaseData*>(&r)}}, &r, VQ_ORIENTATION_UP);
    EXPECT_EQ(r.items.size(), 1u);
    EXPECT_EQ(r.orientation, VQ_ORIENTATION_180);
}

}  // namespace
}  // namespace vqailib
