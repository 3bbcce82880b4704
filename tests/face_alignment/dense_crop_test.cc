/*
 * Checks how a dense crop is cut from a gray image and how raw dense output is mapped back to
 * image points. The first test crops the same box plain and mirrored, then compares the returned
 * transforms, the pixels and the inverse mappings. The second feeds numbered points through three
 * distinguishable transforms, so an output slot reveals both its source index and the group
 * transform applied to it. Neither test needs a network.
 */
#include "face_alignment/dense_crop.h"

#include <gtest/gtest.h>

#include <vector>

#include "krn/core/mat.h"

TEST(DenseCropTest, SizesRegionsAndMirrors) {
    std::vector<uint8_t> pixels(100 * 100);
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            // The ramp rises by 2 per column, so a left-right flip changes the pixels clearly. The
            // largest value is 198 + 2 = 200, which fits a byte.
            pixels[y * 100 + x] = static_cast<uint8_t>(x * 2 + y % 3);
        }
    }
    krni::Mat gray(krni::DEVICE_ARM, krni::NGRAY, {1, 1, 100, 100}, pixels.data());
    struct Case {
        std::vector<cv::Point2f> points;
        float lx, ly, cx, cy;  // expected scales and box centre
    };
    // Both sides at least 6 and within a factor 2 of each other.
    const Case cases[] = {
        {{{50, 50}, {50, 50}}, 60.0f / 6, 60.0f / 6, 50, 50},
        {{{0, 0}, {100, 10}}, 60.0f / 100, 60.0f / 50, 50, 5},
        {{{0, 0}, {10, 100}}, 60.0f / 50, 60.0f / 100, 5, 50},
    };
    const JXAffineTransform identity;
    // For the box 100 wide and 10 high, the height is raised to half the width, 50, which gives
    // scales 60 / 100 and 60 / 50 around the unchanged centre (50, 5).
    for (const Case& c : cases) {
        krni::Mat crop(krni::DEVICE_ARM, krni::NGRAY, {1, 1, 60, 60});
        krni::Mat mirrored(krni::DEVICE_ARM, krni::NGRAY, {1, 1, 60, 60});
        JXAffineTransform t, tm;
        ASSERT_EQ(CropDenseRegion(gray, crop, c.points, identity, t, 1.0f, 60, false), 0);
        ASSERT_EQ(CropDenseRegion(gray, mirrored, c.points, identity, tm, 1.0f, 60, true), 0);
        EXPECT_FLOAT_EQ(t.a, c.lx);
        EXPECT_FLOAT_EQ(t.e, c.ly);
        // The box centre lands on the crop centre.
        EXPECT_NEAR(t.Apply(cv::Point2f(c.cx, c.cy)).x, 30.0f, 1e-3);
        EXPECT_NEAR(t.Apply(cv::Point2f(c.cx, c.cy)).y, 30.0f, 1e-3);
        EXPECT_FLOAT_EQ(tm.a, -t.a);
        // Mirroring maps crop column x to 59 - x, so the x scale changes sign and the offset
        // becomes 59 minus the plain one.
        EXPECT_FLOAT_EQ(tm.c, 59.0f - t.c);
        // The mirrored crop is the plain one flipped left to right, and its
        // inverse brings a crop point back to the same image point.
        const uint8_t* plain = static_cast<const uint8_t*>(crop.GetData());
        const uint8_t* flipped = static_cast<const uint8_t*>(mirrored.GetData());
        for (int y = 0; y < 60; y += 7) {
            for (int x = 0; x < 60; x += 5) {
                ASSERT_NEAR(flipped[y * 60 + x], plain[y * 60 + 59 - x], 1) << x << "," << y;
            }
        }
        // Column 49 of the mirrored crop shows what column 10 of the plain crop shows, so both
        // inverses must agree.
        const cv::Point2f back = tm.Inverse().Apply(cv::Point2f(59.0f - 10.0f, 20.0f));
        const cv::Point2f plain_back = t.Inverse().Apply(cv::Point2f(10.0f, 20.0f));
        EXPECT_NEAR(back.x, plain_back.x, 1e-3);
        EXPECT_NEAR(back.y, plain_back.y, 1e-3);
    }
}

TEST(DenseCropTest, MapsOutputInDenseLayoutOrder) {
    std::vector<cv::Point2f> values;
    for (int i = 0; i < 158; ++i) {
        values.emplace_back(static_cast<float>(i), 0.0f);
    }
    // Each transform keeps x and adds its own offset to y: value 43 sent through g2 becomes (43,
    // 2000).
    const JXAffineTransform g1{1, 0, 0, 0, 1, 1000}, g2{1, 0, 0, 0, 1, 2000}, g3{1, 0, 0, 0, 1, 3000};
    // The output starts with one stale point, so the size check below also shows that old content
    // does not survive in front of the result.
    std::vector<cv::Point2f> out{{-1, -1}};
    MapDenseOutput(values, g1, g2, g3, out);
    ASSERT_EQ(out.size(), 158u);
    struct Slot {
        int dense;
        float value;
        float group_y;
    };
    // Columns are output slot, source index and y offset. The source groups meet at 42/43 and
    // 85/86, while the output order interleaves them.
    const Slot slots[] = {{0, 0, 1000},    {15, 15, 1000},   {16, 43, 2000},  {31, 58, 2000},
                          {32, 16, 1000},  {55, 39, 1000},   {56, 59, 2000},  {79, 82, 2000},
                          {80, 86, 3000},  {151, 157, 3000}, {152, 40, 1000}, {153, 83, 2000},
                          {154, 41, 1000}, {155, 42, 1000},  {156, 84, 2000}, {157, 85, 2000}};
    for (const Slot& s : slots) {
        EXPECT_EQ(out[s.dense], cv::Point2f(s.value, s.group_y)) << s.dense;
    }
}
