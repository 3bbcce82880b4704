/*
 * Checks how sets of 94, 83 and 256 landmarks are rearranged into other layouts, and tests a rigid
 * 3D alignment and a smoothing step. The layout tests feed points whose coordinates carry their
 * own index, so the expected values read as source indices, averages or weighted sums of them.
 * Inputs that are one point too short must give an empty result.
 */
#include "3DFaceLib/LandmarkLayouts.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

// Point k = (k, 1000 + k): every output names its source.
std::vector<cv::Point2f> Coded(int n) {
    std::vector<cv::Point2f> pts(n);
    for (int k = 0; k < n; ++k) pts[k] = cv::Point2f(float(k), 1000.f + k);
    return pts;
}

cv::Point2f P(int k) { return cv::Point2f(float(k), 1000.f + k); }
cv::Point2f Mid(int a, int b) { return (P(a) + P(b)) * 0.5f; }

TEST(LandmarkLayouts, From94To68) {
    std::vector<cv::Point2f> out;
    convertJexaPointsto68(Coded(94), out);
    ASSERT_EQ(out.size(), 68u);
    EXPECT_EQ(out[0], P(68));
    EXPECT_EQ(out[17], P(0));
    EXPECT_EQ(out[18], Mid(7, 1));
    EXPECT_EQ(out[28], Mid(34, 44));
    // Entries 60 and 64 come out as (0, 0), and the runs after them take falling source indices.
    EXPECT_EQ(out[60], cv::Point2f(0, 0));
    EXPECT_EQ(out[64], cv::Point2f(0, 0));
    const int inner[] = {65, 64, 63};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[61 + i], P(inner[i]));
    const int lower[] = {60, 59, 58};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out[65 + i], P(lower[i]));
    std::vector<cv::Point2f> none;
    convertJexaPointsto68(Coded(93), none);
    EXPECT_TRUE(none.empty());
}

TEST(LandmarkLayouts, From83To68) {
    std::vector<cv::Point2f> in = Coded(83);
    in[55] = cv::Point2f(3, 5);
    in[63] = cv::Point2f(5, 3);
    in[64] = cv::Point2f(10.7f, -3.2f);
    const std::vector<cv::Point2f> out = convertJexaPoints2DlibPoints(in);
    ASSERT_EQ(out.size(), 68u);
    // Outputs 27 to 30 run in equal steps from the midpoint of 55 and 63, (4, 4), to point 64 cut
    // to whole numbers. Cutting goes toward zero, as rounding −3.2 down would give −4. The step is
    // (2, −7/3), so the points between keep their fractions.
    const cv::Point2f bridge[] = {{4, 4}, {6, 4 - 7.f / 3}, {8, 4 - 14.f / 3}, {10, -3}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(out[27 + k].x, bridge[k].x, 1e-5f);
        EXPECT_NEAR(out[27 + k].y, bridge[k].y, 1e-5f);
    }
    EXPECT_EQ(out[7], Mid(7, 8));
    EXPECT_EQ(out[18], Mid(26, 20));
    EXPECT_EQ(out[36], P(35));
    EXPECT_EQ(out[42], P(49));
    EXPECT_EQ(out[61], P(82));
    // The corner lies halfway between point 65 and the midpoint of 82 and 74, which is 78: x =
    // 71.5.
    const cv::Point2f corner = (P(65) + (P(82) + P(74)) * 0.5f) * 0.5f;
    EXPECT_NEAR(out[60].x, corner.x, 1e-4f);
    EXPECT_TRUE(convertJexaPoints2DlibPoints(Coded(82)).empty());
}

TEST(LandmarkLayouts, From256To94And177) {
    // Five stale points show that the result replaces old content instead of being appended to it.
    std::vector<cv::Point2f> out(5, cv::Point2f(-1, -1));
    cvt256PtsTo94Pts(Coded(256), out);
    ASSERT_EQ(out.size(), 94u);
    EXPECT_EQ(out[15], P(30));
    EXPECT_EQ(out[31], P(77));
    EXPECT_EQ(out[34], P(98));
    EXPECT_EQ(out[45], P(102));
    EXPECT_EQ(out[57], P(141));  // 138 is left out
    EXPECT_EQ(out[66], P(171));
    EXPECT_EQ(out[87], P(214));
    EXPECT_EQ(out[92], P(222));
    EXPECT_EQ(out[93], P(223));
    // Source 223 is used for the last entry, so 224 points are needed; with fewer, the earlier
    // result is cleared.
    cvt256PtsTo94Pts(Coded(223), out);
    EXPECT_TRUE(out.empty());

    std::vector<cv::Point2f> o177;
    convertJexa256Pointsto177(Coded(256), o177);
    ASSERT_EQ(o177.size(), 177u);
    EXPECT_EQ(o177[16], P(32));
    // Source 33 follows 32 directly; a step of two carried on would give 34.
    EXPECT_EQ(o177[17], P(33));
    EXPECT_EQ(o177[166], Mid(190, 192));
    EXPECT_EQ(o177[167], P(194));
    EXPECT_EQ(o177[168], Mid(196, 198));
    EXPECT_EQ(o177[176], P(214));
    std::vector<cv::Point2f> none;
    convertJexa256Pointsto177(Coded(214), none);
    EXPECT_TRUE(none.empty());
}

TEST(LandmarkLayouts, From94To83WithEyeAdjustment) {
    // Both arrays hold x, y pairs, so 94 points take 188 floats and 83 take 166.
    float in[188], out[166];
    for (int k = 0; k < 94; ++k) {
        in[2 * k] = float(k);
        in[2 * k + 1] = 1000.f + k;
    }
    cvt94PtsTo83Pts(in, out);
    auto at = [&](int k) { return cv::Point2f(out[2 * k], out[2 * k + 1]); };
    EXPECT_EQ(at(0), Mid(67, 68));
    EXPECT_EQ(at(19), P(0));
    EXPECT_EQ(at(43), cv::Point2f(19.5f, 1019.5f));  // mean of 16 … 23
    EXPECT_EQ(at(44), P(88));
    EXPECT_EQ(at(54), P(89));
    EXPECT_FLOAT_EQ(out[2 * 56], float(0.1 * 32 + 0.45 * 35 + 0.45 * 36));
    EXPECT_EQ(at(64), P(32));
    EXPECT_EQ(at(82), Mid(65, 66));
    // The eye nudge: 42 moved 10 % toward 36 (inputs 23 and 17).
    EXPECT_FLOAT_EQ(out[2 * 42], float(17 + 0.9 * (23 - 17)));

    float q[166];
    for (int i = 0; i < 166; ++i) q[i] = float(i * 7 % 31);
    float before[166];
    std::copy(q, q + 166, before);
    VQFace3D_adjustEyeFeatureV2(q);
    for (int k : {36, 37, 38, 39, 46, 47, 48, 49}) {
        EXPECT_EQ(q[2 * k], before[2 * k]);
        EXPECT_EQ(q[2 * k + 1], before[2 * k + 1]);
    }
    // The x of point 42 goes from 30 to 8 + 0.9·22 = 27.8. The y of point 35 moves by a fortieth
    // of the x distance from 35 to 39: 1 + (19 − 25) / 40 = 0.85.
    EXPECT_FLOAT_EQ(q[2 * 42], float(before[72] + 0.9 * (before[84] - before[72])));
    EXPECT_FLOAT_EQ(q[2 * 35 + 1], float(before[71] + (double(before[78]) - before[70]) / 40.0));
}

TEST(LandmarkLayouts, RigidTransform) {
    const std::vector<cv::Point3f> a = {{0, 0, 0}, {10, 0, 0}, {0, 5, 0}, {0, 0, 7}, {3, 4, 5}};
    const cv::Matx33d R(0.36, 0.48, -0.8, -0.8, 0.6, 0, 0.48, 0.64, 0.6);  // a proper rotation
    const cv::Vec3d t(1, -2, 3);
    std::vector<cv::Point3f> b, mirrored;
    for (const cv::Point3f& p : a) {
        const cv::Vec3d q = R * cv::Vec3d(p.x, p.y, p.z) + t;
        b.emplace_back(float(q[0]), float(q[1]), float(q[2]));
        mirrored.emplace_back(-p.x, p.y, p.z);
    }
    TRigidTrans3D out{};
    GetRigidTrans3D(a, b, int(a.size()), out);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(out.R[i], R(i / 3, i % 3), 1e-5) << i;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out.T[i], t[i], 1e-4) << i;

    // The best orthogonal match for a mirrored set is a reflection with determinant −1, yet the
    // result must be a rotation. The points must not lie in one plane, as a flat set could simply
    // be turned over.
    GetRigidTrans3D(a, mirrored, int(a.size()), out);
    const cv::Matx33d m(out.R);
    EXPECT_NEAR(cv::determinant(m), 1.0, 1e-5);

    TRigidTrans3D untouched{};
    untouched.T[0] = 5;
    // A count of zero, or one beyond the five points given, leaves the output as it was.
    GetRigidTrans3D(a, b, 0, untouched);
    GetRigidTrans3D(a, b, 6, untouched);
    EXPECT_EQ(untouched.T[0], 5.0);
    EXPECT_EQ(untouched.R[0], 0.0);
}

TEST(LandmarkLayouts, RemoveJitter) {
    const std::vector<cv::Point2f> ref = {{1, 2}, {3, 4}};
    std::vector<cv::Point2f> pts = ref;
    EXPECT_FLOAT_EQ(RemoveJitter(ref, pts, 2.f), 1.f);
    EXPECT_EQ(pts, ref);

    pts = {{1 + 8, 2}, {3, 4}};
    // The weight is exp(−1) ≈ 0.368, so x becomes 9 − 8·0.368 ≈ 6.06. The returned mean runs over
    // four coordinates, and the three unmoved ones count 1 each: about 0.842.
    const float w = std::exp(-0.25f / 2.f * 8.f);
    const float mean = RemoveJitter(ref, pts, 2.f);
    EXPECT_FLOAT_EQ(pts[0].x, w * 1 + (1 - w) * 9);
    EXPECT_FLOAT_EQ(mean, (w + 3.f) / 4.f);

    std::vector<cv::Point2f> short_pts = {{5, 5}};
    // The length must be checked before the first point is written, since the input has to survive
    // the throw.
    EXPECT_THROW(RemoveJitter(ref, short_pts, 1.f), std::out_of_range);
    EXPECT_EQ(short_pts[0], cv::Point2f(5, 5));
}

}  // namespace
