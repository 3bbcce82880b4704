/*
 * Checks a hand box detector stage by stage: fitting a frame into a 128 x 128 input, decoding
 * heat-map buffers into one box in frame pixels, and writing boxes into the caller's items. No
 * network is loaded, so the decoder is fed hand-built buffers keyed "output", "mphm", "wh" and
 * "reg", and the full pass through Forward is expected to fail without touching the items. Most
 * decoding cases use a 480 x 640 frame on a 32 x 32 grid, which makes a cell exactly 20 px wide.
 * Small box helpers for overlap, sorting and the sigmoid are tested at the end.
 */
#include "sdk/detectors/gesture_detect_centernet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/core.hpp>

#include "sdk/foundation/detect_common_item_params.h"

namespace vqailib {
namespace {

using CenternetBuffers = std::map<std::string, std::vector<float>>;
constexpr int kCenternetGrid = 32;
constexpr size_t kCenternetArea = kCenternetGrid * kCenternetGrid;

// Heat -5 everywhere, sizes 4 x 6 and offsets (0.5, 0.25) in every cell.
CenternetBuffers FlatCenternetBuffers() {
    CenternetBuffers b;
    b["output"].assign(kCenternetArea, -5.0f);
    b["mphm"] = b["output"];
    b["wh"].assign(kCenternetArea, 4.0f);
    // resize fills just the newly added half, so the buffer holds one whole plane of widths (4)
    // followed by one whole plane of heights (6), not interleaved pairs. "reg" is laid out the
    // same way, x before y.
    b["wh"].resize(2 * kCenternetArea, 6.0f);
    b["reg"].assign(kCenternetArea, 0.5f);
    b["reg"].resize(2 * kCenternetArea, 0.25f);
    return b;
}

// Cells are row-major: (10, 12) is element 12 * 32 + 10 = 394. Nothing recomputes the pooled
// plane, so a test can give a cell a pooled value above its own heat.
void SetCenternetPeak(CenternetBuffers* b, int x, int y, float heat, float pooled) {
    (*b)["output"][static_cast<size_t>(y * kCenternetGrid + x)] = heat;
    (*b)["mphm"][static_cast<size_t>(y * kCenternetGrid + x)] = pooled;
}

TEST(GestureDetectCenternetTest, LetterboxCentresTheShortSide) {
    cv::Mat input;
    // The scale is 128 / 640 = 0.2, so 480 rows become 96 and (128 - 96) / 2 = 16 blank rows go
    // above and below: the picture fills rows 16 to 111. Mat::at takes the row first.
    ASSERT_EQ(GestureDetectCenternet::Letterbox(cv::Mat(480, 640, CV_8UC4, cv::Scalar::all(200)), &input), 0);
    ASSERT_EQ(input.size(), cv::Size(128, 128));
    EXPECT_EQ(input.type(), CV_8UC4);
    EXPECT_EQ(input.at<cv::Vec4b>(15, 64), cv::Vec4b(0, 0, 0, 0));
    EXPECT_EQ(input.at<cv::Vec4b>(16, 64), cv::Vec4b::all(200));
    EXPECT_EQ(input.at<cv::Vec4b>(111, 0), cv::Vec4b::all(200));
    EXPECT_EQ(input.at<cv::Vec4b>(112, 64), cv::Vec4b(0, 0, 0, 0));
    // One row scaled by 128 / 300 is about 0.43 px, which leaves no whole row to resize to.
    EXPECT_EQ(GestureDetectCenternet::Letterbox(cv::Mat(1, 300, CV_8UC4), &input), -110);
    // An odd border is absorbed by the last resize.
    ASSERT_EQ(GestureDetectCenternet::Letterbox(cv::Mat(100, 129, CV_8UC3, cv::Scalar::all(1)), &input), 0);
    EXPECT_EQ(input.size(), cv::Size(128, 128));
}

TEST(GestureDetectCenternetTest, DecodesThePeakIntoFramePixels) {
    CenternetBuffers b = FlatCenternetBuffers();
    SetCenternetPeak(&b, 10, 12, 2.0f, 2.0f);
    std::vector<VQBbox> boxes(3);
    // The vector starts with three boxes and must end with one: earlier contents are replaced, not
    // added to.
    ASSERT_EQ(GestureDetectCenternet::DecodeBoxes(b, 32, 32, 480, 640, &boxes), 0);
    ASSERT_EQ(boxes.size(), 1u);
    // Cells of 20 px, 4 cells of border above.
    EXPECT_EQ(boxes[0].x1, 170);
    EXPECT_EQ(boxes[0].y1, 105);
    EXPECT_EQ(boxes[0].x2, 250);
    EXPECT_EQ(boxes[0].y2, 225);
    EXPECT_FLOAT_EQ(boxes[0].score, 1.0f / (1.0f + std::exp(-2.0f)));
    // A portrait frame pads x instead.
    ASSERT_EQ(GestureDetectCenternet::DecodeBoxes(b, 32, 32, 640, 480, &boxes), 0);
    // The 4 border cells now come off x: (10.5 - 4) * 20 - 40 = 90, while y keeps its full 12.25 *
    // 20 - 60 = 185.
    EXPECT_EQ(boxes[0].x1, 90);
    EXPECT_EQ(boxes[0].y1, 185);

    // The higher of two candidates wins; on a tie the first in grid order.
    SetCenternetPeak(&b, 20, 3, 3.0f, 3.0f);
    ASSERT_EQ(GestureDetectCenternet::DecodeBoxes(b, 32, 32, 480, 640, &boxes), 0);
    // Column 20 gives 20.5 * 20 - 40 = 370, which tells this peak from the one at 170.
    EXPECT_EQ(boxes[0].x1, 370);
    // Both peaks now have heat 2. Element 3 * 32 + 20 = 116 comes before 394, so the scan must not
    // let a later equal score replace an earlier one.
    SetCenternetPeak(&b, 20, 3, 2.0f, 2.0f);
    ASSERT_EQ(GestureDetectCenternet::DecodeBoxes(b, 32, 32, 480, 640, &boxes), 0);
    EXPECT_EQ(boxes[0].x1, 370);
}

TEST(GestureDetectCenternetTest, CandidatesNeedAPooledPeakAboveTheThreshold) {
    struct Case {
        float heat;
        float pooled;
        int code;
    };
    // The bound is the logit of 0.4, ln(0.4 / 0.6), about -0.405; -0.40 gives a score near 0.401
    // and -0.41 near 0.399. Background cells equal their pooled value too, so at -5 it is the
    // threshold alone that rejects them.
    const Case cases[] = {
        {-0.40f, -0.40f, 0},     // sigmoid above 0.4
        {-0.41f, -0.41f, -1},    // below the logit bound
        {2.0f, 2.5f, -1},        // not a local maximum
    };
    for (const Case& c : cases) {
        CenternetBuffers b = FlatCenternetBuffers();
        SetCenternetPeak(&b, 4, 4, c.heat, c.pooled);
        std::vector<VQBbox> boxes;
        EXPECT_EQ(GestureDetectCenternet::DecodeBoxes(b, 32, 32, 480, 640, &boxes), c.code) << c.heat;
        EXPECT_EQ(boxes.size(), c.code == 0 ? 1u : 0u);
    }
    // Short buffers are refused, not read past.
    for (const char* name : {"output", "wh", "reg", "mphm"}) {
        CenternetBuffers b = FlatCenternetBuffers();
        // One float short is enough. These buffers hold no peak, so without the size check the
        // answer would be -1, not -2.
        b[name].resize(b[name].size() - 1);
        std::vector<VQBbox> boxes;
        EXPECT_EQ(GestureDetectCenternet::DecodeBoxes(b, 32, 32, 480, 640, &boxes), -2) << name;
    }
    // Sizes a model gives as NaN make no undefined conversion.
    CenternetBuffers nan_sizes = FlatCenternetBuffers();
    SetCenternetPeak(&nan_sizes, 4, 4, 2.0f, 2.0f);
    // The heat is still valid, so the box is reported with code 0; edges computed from NaN come
    // out as 0.
    nan_sizes["wh"].assign(2 * kCenternetArea, std::nanf(""));
    std::vector<VQBbox> boxes;
    ASSERT_EQ(GestureDetectCenternet::DecodeBoxes(nan_sizes, 32, 32, 480, 640, &boxes), 0);
    EXPECT_EQ(boxes[0].x1, 0);
    EXPECT_EQ(boxes[0].y2, 0);
}

TEST(GestureDetectCenternetTest, FailuresLeaveTheItemsAlone) {
    GestureDetectCenternet detector;
    std::vector<VQDetectCommonItemParams> items(1);
    // A marker value: it must survive the failing calls below.
    items[0].frame.x = 7.0f;
    std::vector<VQBbox> boxes;
    EXPECT_EQ(detector.Forward(cv::Mat(), &items, 0), -101);
    EXPECT_EQ(detector.Forward(cv::Mat(1, 300, CV_8UC4), &items, 0), -110);
    // Forward takes four channels only, although Letterbox itself accepts three.
    EXPECT_EQ(detector.Forward(cv::Mat(20, 20, CV_8UC3), &items, 0), -101);
    // No network: the pass fails.
    testing::internal::CaptureStderr();
    EXPECT_EQ(detector.Forward(cv::Mat(20, 20, CV_8UC4, cv::Scalar::all(0)), &items, 0), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("gesture tracking forward fail image1:"),
              std::string::npos);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].frame.x, 7.0f);

    // Box k overwrites item k; further boxes append.
    boxes = {{1, 2, 11, 22, 0.9f}, {5, 5, 6, 6, 0.5f}};
    EXPECT_EQ(detector.processOutput(&items, &boxes), 0);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].frame.x, 1.0f);
    // Sides are plain differences here: 11 - 1 = 10 wide and 22 - 2 = 20 high. iou counts both end
    // pixels instead.
    EXPECT_EQ(items[0].frame.h, 20.0f);
    EXPECT_EQ(items[0].frame.confidence, 0.9f);
    EXPECT_EQ(items[0].index, -1);
    EXPECT_EQ(items[1].frame.w, 1.0f);
}

TEST(GestureDetectCenternetTest, HelpersOrderAndOverlap) {
    EXPECT_FLOAT_EQ(iou({0, 0, 9, 9, 0}, {0, 0, 9, 9, 0}), 1.0f);
    // Ends are inclusive, so 0 to 9 is 10 px and a box covers 100. Columns 5 to 9 overlap: 5 * 10
    // = 50, over 100 + 100 - 50 = 150.
    EXPECT_FLOAT_EQ(iou({0, 0, 9, 9, 0}, {5, 0, 14, 9, 0}), 50.0f / 150.0f);
    // Both overlap sides are -10 here. Multiplied unclamped they would pass for an overlap of 100.
    EXPECT_EQ(iou({0, 0, 9, 9, 0}, {20, 20, 29, 29, 0}), 0.0f);
    EXPECT_EQ(iou({0, 0, 9, 9, 0}, {20, 0, 29, 9, 0}), 0.0f);  // one side negative only

    const float rows[5][6] = {{0, 0, 0, 0, 0.7f, 0}, {0, 0, 0, 0, 0.2f, 0}, {0, 0, 0, 0, 0.9f, 0},
                              {0, 0, 0, 0, 0.2f, 0}, {0, 0, 0, 0, 0.5f, 0}};
    std::vector<int> order = {0, 1, 2, 3, 4};
    // Sorts the indices by column 4, ascending, with both bounds inclusive; the rows stay put.
    // Scores are compared below because the order of the two 0.2 rows is not fixed.
    quickSort(&order, rows, 0, 4);
    std::vector<float> scores;
    for (int i : order) {
        scores.push_back(rows[i][4]);
    }
    EXPECT_EQ(scores, (std::vector<float>{0.2f, 0.2f, 0.5f, 0.7f, 0.9f}));
    EXPECT_FLOAT_EQ(mySigmoid(0.0f), 0.5f);

    GestureDetectCenternet detector;
    // The arguments are two corners, not a size: height is 10 - 2 = 8.
    detector.setFaceBox(1, 2, 5, 10);
    ASSERT_EQ(detector.face_boxes().size(), 1u);
    EXPECT_EQ(detector.face_boxes()[0].height, 8.0f);
}

}  // namespace
}  // namespace vqailib
