/*
 * Checks the conversions between face landmark lists: a seven-count shape record to 94 points, 94
 * points down to 82, and the in-plane rotation that turns 82 points onto the mean shape. The
 * synthetic inputs carry their own index as coordinates, so an expected value names the source
 * point it must come from. The record tests also hold the error contract: a refused record returns
 * -1 and leaves the output list alone, but still reports how many points it gathered. The rotation
 * test builds its input from MeanShape82 itself, so the right answer is known in advance.
 */
#include "face_alignment/pose_landmarks.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

namespace {

// y grows by 3 per point and x by 1, so swapped axes cannot pass. Floats hold these values exactly
// even after halving, which lets midpoints be compared with EXPECT_EQ.
std::vector<cv::Point2f> LandmarkIndexedPoints(int n) {
    std::vector<cv::Point2f> p;
    for (int i = 0; i < n; ++i) {
        p.emplace_back(static_cast<float>(i), 1000.0f + 3.0f * i);
    }
    return p;
}

// Every slot k holds (k, 1000 + k).
jx_face_shape_t SlotRecord(std::initializer_list<int32_t> counts) {
    jx_face_shape_t shape;
    std::memset(&shape, 0, sizeof(shape));
    std::copy(counts.begin(), counts.end(), shape.counts);
    // Slots beyond a group's count are filled as well, so reading too far shows up as a wrong
    // index and not as a zero.
    for (int k = 0; k < 256; ++k) {
        shape.points[k][0] = static_cast<float>(k);
        shape.points[k][1] = 1000.0f + k;
    }
    return shape;
}

cv::Point2f Slot(float k) {
    return {k, 1000.0f + k};
}

TEST(PoseLandmarks, ReduceTo82Points) {
    EXPECT_TRUE(ReduceTo82Points(LandmarkIndexedPoints(82)).empty());
    // The length is not a minimum: 93 is refused although 90 is accepted below.
    EXPECT_TRUE(ReduceTo82Points(LandmarkIndexedPoints(93)).empty());
    const std::vector<cv::Point2f> in = LandmarkIndexedPoints(94);
    const std::vector<cv::Point2f> out = ReduceTo82Points(in);
    ASSERT_EQ(out.size(), 82u);
    // For example mid(20, 33) is (26.5, 1079.5).
    auto mid = [&](int a, int b) { return (in[a] + in[b]) * 0.5f; };
    // The rows sit around places where the index shift changes: out[33] is in[33], out[35] is
    // in[36], out[43] is in[45] and out[61] is in[67].
    const std::vector<std::pair<int, cv::Point2f>> rows = {
        {0, in[0]},        {33, in[33]},      {34, mid(20, 33)}, {35, in[36]},      {41, in[42]},
        {42, mid(28, 33)}, {43, in[45]},      {54, in[56]},      {55, mid(57, 58)}, {56, in[59]},
        {57, mid(60, 61)}, {58, mid(62, 63)}, {59, in[64]},      {60, mid(65, 66)}, {61, in[67]},
        {70, in[77]},      {79, in[87]},      {80, in[88]},      {81, in[89]}};
    for (const auto& row : rows) {
        EXPECT_EQ(out[row.first], row.second) << "out[" << row.first << "]";
    }
    // A weighted point near in[68], about (68.11, 1204.33). The fractions are not exact in float,
    // and floats near 1204 are spaced about 1e-4 apart, so y gets the wider tolerance.
    const cv::Point2f expected62 = (16.0f / 18.0f) * in[68] + (2.0f / 18.0f) * in[69];
    EXPECT_NEAR(out[62].x, expected62.x, 1e-4f);
    EXPECT_NEAR(out[62].y, expected62.y, 1e-3f);
    // 90 points give the same list: 90-93 are not used.
    EXPECT_EQ(ReduceTo82Points(LandmarkIndexedPoints(90)), out);
}

TEST(PoseLandmarks, ReducedRecordTo94Points) {
    std::vector<cv::Point2f> out;
    int64_t gathered = 0;
    // The first count serves both eyes and the second both eyebrows: 2*8 + 2*8 + 22 + 22 + 41 + 7
    // + 6 = 130. Groups start at fixed slots whatever their counts, for example eyebrow 2 at 16
    // and the nose at 80.
    ASSERT_EQ(FaceShapeTo94Points(SlotRecord({8, 8, 22, 22, 41, 7, 6}), out, gathered), 0);
    ASSERT_EQ(out.size(), 94u);
    EXPECT_EQ(gathered, 130);
    EXPECT_EQ(out[7], Slot(7));
    EXPECT_EQ(out[8], Slot(16));   // eyebrow 2
    EXPECT_EQ(out[16], Slot(32));  // eye 1
    EXPECT_EQ(out[24], Slot(56));  // eye 2
    // Nose: 0, 4, 18, 19, 7, 8 (x averaged with 9), 10, 11, 12, 14 (midpoint
    // with 13), 15, 21, 20.
    EXPECT_EQ(out[32], Slot(80));
    EXPECT_EQ(out[33], Slot(84));
    EXPECT_EQ(out[36], Slot(87));
    EXPECT_EQ(out[37], cv::Point2f(88.5f, 1088.0f));
    EXPECT_EQ(out[41], Slot(93.5f));
    EXPECT_EQ(out[44], Slot(100));
    EXPECT_EQ(out[45], Slot(102));  // mouth
    EXPECT_EQ(out[66], Slot(123));
    EXPECT_EQ(out[67], Slot(174));  // contour, every second point
    EXPECT_EQ(out[68], Slot(176));
    EXPECT_EQ(out[87], Slot(214));
    EXPECT_EQ(out[88], Slot(222));  // group 7; group 6 unused
    EXPECT_EQ(out[93], Slot(227));

    // Another split of 130 points takes the same rule over the gathered list.
    ASSERT_EQ(FaceShapeTo94Points(SlotRecord({9, 7, 22, 22, 41, 7, 6}), out, gathered), 0);
    EXPECT_EQ(out[0], Slot(0));
    // Eyebrows of 7 points put slot 16 eighth in the gathered list, so the pick goes by position
    // there and not by group.
    EXPECT_EQ(out[7], Slot(16));
}

TEST(PoseLandmarks, FullRecordTo94Points) {
    std::vector<cv::Point2f> out;
    int64_t gathered = 0;
    // 2*24 + 2*16 + 22 + 72 + 41 + 7 + 34 = 256 points, which selects the thinning rules checked
    // here.
    ASSERT_EQ(FaceShapeTo94Points(SlotRecord({24, 16, 22, 72, 41, 7, 34}), out, gathered), 0);
    ASSERT_EQ(out.size(), 94u);
    EXPECT_EQ(out[1], Slot(2));  // every second eyebrow point
    EXPECT_EQ(out[15], Slot(30));
    EXPECT_EQ(out[16], Slot(32));  // every third eye point
    EXPECT_EQ(out[17], Slot(35));
    EXPECT_EQ(out[31], Slot(77));
    EXPECT_EQ(out[37], cv::Point2f(88.5f, 1088.0f));
    EXPECT_EQ(out[45], Slot(102));  // mouth k = 0, 3, ..., 69 without 36, 54
    EXPECT_EQ(out[56], Slot(135));
    EXPECT_EQ(out[57], Slot(141));
    EXPECT_EQ(out[62], Slot(159));
    EXPECT_EQ(out[63], Slot(162));
    EXPECT_EQ(out[66], Slot(171));
    EXPECT_EQ(out[67], Slot(174));
    // Offsets 0, 1, 2, 9, 18 and 25 from the start of group 7 at slot 222.
    const float group7[6] = {222, 223, 224, 231, 240, 247};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(out[88 + i], Slot(group7[i]));
    }
}

TEST(PoseLandmarks, RecordsThatCannotBeConverted) {
    const std::vector<cv::Point2f> before(3, cv::Point2f(7, 7));
    const struct {
        std::initializer_list<int32_t> counts;
        // The last case adds up to more than 32 bits can hold, so the total has to be summed in 64
        // bits before it is judged.
        int64_t gathered;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0, 0}, 0},
        {{8, 8, 22, 22, 41, 7, 5}, 129},
        {{-8, 8, 22, 22, 41, 7, 6}, 114},  // a negative count gives no points
        {{25, 8, 22, 22, 41, 7, 5}, 163},  // eye groups hold 24 slots
        {{8, 8, 22, 73, 41, 7, 6}, 181},   // mouth holds 72
        {{2147483647, 2147483647, 1, 1, 1, 1, 1}, 4 * 2147483647LL + 5},
    };
    for (const auto& c : cases) {
        std::vector<cv::Point2f> out = before;
        // Starting at -1 shows that the total is written on failure too, even when it is 0.
        int64_t gathered = -1;
        EXPECT_EQ(FaceShapeTo94Points(SlotRecord(c.counts), out, gathered), -1);
        EXPECT_EQ(gathered, c.gathered);
        EXPECT_EQ(out, before);
    }
}

std::vector<cv::Point2f> MeanShapePoints(float scale, float angle, cv::Point2f shift, bool mirrored) {
    const cv::Mat& m = MeanShape82();
    std::vector<cv::Point2f> p;
    for (int i = 0; i < 82; ++i) {
        // Mirroring comes before the turn, so no rotation alone can bring the mirrored set back
        // onto the mean.
        const float x = mirrored ? -m.at<float>(0, i) : m.at<float>(0, i);
        const float y = m.at<float>(1, i);
        p.emplace_back(scale * (std::cos(angle) * x - std::sin(angle) * y) + shift.x,
                       scale * (std::sin(angle) * x + std::cos(angle) * y) + shift.y);
    }
    return p;
}

TEST(PoseLandmarks, FitInPlaneRotation) {
    const cv::Mat& mean = MeanShape82();
    ASSERT_EQ(mean.rows, 2);
    ASSERT_EQ(mean.cols, 82);
    EXPECT_FLOAT_EQ(mean.at<float>(0, 70), -0.003629f);
    EXPECT_FLOAT_EQ(mean.at<float>(1, 81), -0.566415f);

    cv::Mat r;
    for (const float angle : {0.0f, 0.4f, -1.1f, 2.8f}) {
        ASSERT_EQ(FitInPlaneRotation(MeanShapePoints(120.0f, angle, {300, 200}, false), r), 0);
        ASSERT_EQ(r.size(), cv::Size(3, 2));
        // The points were turned by angle, so the fit back to the mean turns by -angle. Scale and
        // shift leave no trace, and the third column stays 0.
        const cv::Matx23f expected(std::cos(-angle), -std::sin(-angle), 0, std::sin(-angle), std::cos(-angle), 0);
        EXPECT_LT(cv::norm(r, cv::Mat(expected), cv::NORM_INF), 1e-5) << angle << "\n" << r;
    }
    ASSERT_EQ(FitInPlaneRotation(MeanShapePoints(80.0f, 0.3f, {10, 10}, true), r), 0);
    // A determinant of -1 would mean the fit answered the mirrored face with a reflection.
    EXPECT_NEAR(cv::determinant(r.colRange(0, 2).clone()), 1.0, 1e-5);

    // Degenerate input: no spread, or NaN, gives the identity.
    const cv::Mat identity = (cv::Mat_<float>(2, 3) << 1, 0, 0, 0, 1, 0);
    ASSERT_EQ(FitInPlaneRotation(std::vector<cv::Point2f>(82, cv::Point2f(5, 5)), r), 0);
    EXPECT_EQ(cv::norm(r, identity, cv::NORM_INF), 0.0);
    std::vector<cv::Point2f> with_nan = MeanShapePoints(100.0f, 0.2f, {0, 0}, false);
    with_nan[3].x = std::nanf("");
    ASSERT_EQ(FitInPlaneRotation(with_nan, r), 0);
    EXPECT_EQ(cv::norm(r, identity, cv::NORM_INF), 0.0);
    EXPECT_EQ(FitInPlaneRotation(std::vector<cv::Point2f>(81), r), -1);
}

}  // namespace
