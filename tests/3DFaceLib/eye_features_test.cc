/*
 * Checks how pupil positions become look weights and how lid distance becomes eye openness, on
 * synthetic 83-point faces. The gaze tests shift both pupils, run getEyeRollInfo with chosen dead
 * zones, and read the result from the 52 weights and from the info object's eyeRoll and
 * pupilPoints. The openness test sets points on one VQFaceFeature object several times and reads
 * both eyes after each change.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "3DFaceLib/VQFace3DEyeInfo.h"
#include "3DFaceLib/VQFaceFeature.h"
#include "support/face83_shapes.h"

namespace {

using nimbo_test::Eyes83;
using nimbo_test::Interleaved;

const int kLookSlots[8] = {2, 3, 14, 24, 25, 26, 34, 45};

// Runs the gaze on shifted pupils with the given dead zones.
std::vector<float> Gaze(cv::Point2f shift, float h_high, float h_low, float v_high, float v_low,
                        VQFace3DEyeInfo& info) {
    // Starting at 0.5 tells a slot that was written with 0 from one that was left alone.
    std::vector<float> weights(52, 0.5f);
    info.getEyeRollInfo(Interleaved(Eyes83(shift)).data(), weights.data(), h_high, h_low, v_high, v_low, 0.1f, -0.1f);
    return weights;
}

TEST(VQFace3DEyeInfoTest, CentredPupilsLookStraightAhead) {
    VQFace3DEyeInfo info;
    const std::vector<float> weights = Gaze({0, 0}, 0.15f, -0.15f, 0.3f, -0.01f, info);
    for (int slot = 0; slot < 52; ++slot) {
        const bool look = std::find(std::begin(kLookSlots), std::end(kLookSlots), slot) != std::end(kLookSlots);
        EXPECT_EQ(weights[size_t(slot)], look ? 0.f : 0.5f) << slot;
    }
    EXPECT_FLOAT_EQ(info.pupilPoints[0].x, 50.f);
    EXPECT_FLOAT_EQ(info.pupilPoints[1].x, 80.f);
}

TEST(VQFace3DEyeInfoTest, GazeDirectionsFillTheirSlots) {
    VQFace3DEyeInfo info;
    // Pupils 2 px outward-right: h = 0.2 before the gain-3 curve.
    std::vector<float> w = Gaze({2, 0}, 0.15f, -0.15f, 0.3f, -0.01f, info);
    const float h = 0.2f * 10.f / 10.00001f;
    // The factor rises from 1 towards 3 as h grows. For h = 0.2 it is 1 + 2 * (1 - 0.8187) =
    // 1.3625, giving about 0.2725.
    const float curved = h * (1.f + 2.f * (1.f - std::exp(-h)));
    EXPECT_NEAR(w[45], curved, 1e-5f);
    EXPECT_EQ(w[26], w[45]);
    EXPECT_EQ(w[34], 0.f);
    EXPECT_EQ(w[24], 0.f);
    EXPECT_EQ(info.eyeRoll[1], w[45]);
    EXPECT_EQ(info.eyeRoll[4], w[45]);

    w = Gaze({-2, 0}, 0.15f, -0.15f, 0.3f, -0.01f, info);
    EXPECT_NEAR(w[34], curved, 1e-5f);
    EXPECT_EQ(w[24], w[34]);
    EXPECT_EQ(w[45], 0.f);

    // Pupils lower in the image look down, higher look up.
    w = Gaze({0, 1}, 0.15f, -0.15f, 0.3f, -0.01f, info);
    EXPECT_GT(w[2], 0.f);
    EXPECT_EQ(w[3], w[2]);
    EXPECT_EQ(w[14], 0.f);
    w = Gaze({0, -4}, 0.15f, -0.15f, 0.3f, -0.01f, info);
    EXPECT_GT(w[14], 0.3f);
    EXPECT_EQ(w[25], w[14]);
    EXPECT_EQ(w[2], 0.f);
}

TEST(VQFace3DEyeInfoTest, DeadZoneBoundsAreExclusive) {
    VQFace3DEyeInfo info;
    // Zero-width dead zones let the gaze through, so the values read back can serve as exact
    // bounds. They are read after the gain curve, so the bounds must be compared with curved
    // values for the checks below to hold.
    Gaze({1, 0.1f}, 0.f, 0.f, 0.f, 0.f, info);
    const float h = info.eyeRoll[1], v = info.eyeRoll[2];
    ASSERT_GT(h, 0.f);
    ASSERT_LT(v, 0.f);
    // A gaze equal to a bound stays; one just inside it is zeroed.
    Gaze({1, 0.1f}, h, -0.15f, 0.3f, v, info);
    EXPECT_EQ(info.eyeRoll[1], h);
    EXPECT_EQ(info.eyeRoll[2], v);
    // nextafter moves each bound outwards by one float step, the smallest change that puts the
    // same gaze inside the dead zone.
    Gaze({1, 0.1f}, std::nextafter(h, 1.f), -0.15f, 0.3f, std::nextafter(v, -1.f), info);
    EXPECT_EQ(info.eyeRoll[1], 0.f);
    EXPECT_EQ(info.eyeRoll[2], 0.f);
}

TEST(VQFaceFeatureTest, OpennessIsLidDistanceOverCornerDistance) {
    VQFaceFeature feature;
    std::vector<cv::Point2f> points = Eyes83();
    feature.SetFacePoint(points);
    float first = -1.f, second = -1.f;
    feature.GetEyeFeature(first, second);
    EXPECT_FLOAT_EQ(first, 0.4f);
    EXPECT_EQ(first, second);

    // Coinciding corners give 0, not infinity.
    points[39] = points[35];
    feature.SetFacePoint(points);
    feature.GetEyeFeature(first, second);
    EXPECT_EQ(first, 0.f);
    EXPECT_FLOAT_EQ(second, 0.4f);

    // With 54 points in place of 83, both outputs must be written as 0; second still holds 0.4
    // from the call before.
    feature.SetFacePoint(std::vector<cv::Point2f>(54));
    feature.GetEyeFeature(first, second);
    EXPECT_EQ(first, 0.f);
    EXPECT_EQ(second, 0.f);
}

}  // namespace
