/*
 * Checks the whole way from 2D landmarks to a head pose, both through EstimatePose and through the
 * C-style record that ComputeFaceShape3D fills. Scenes are projected from the globally loaded
 * model with a known pose, so a model has to be in place before a scene is made. Inputs that
 * cannot be used must give one fixed default estimate or an error code. Two helpers build landmark
 * records, one of them by running the point reduction backwards so that a known scene comes out
 * again. The shared fitting record lives in the global model data and is followed from its
 * creation to its release.
 */
#include "face_alignment/pose_estimator.h"

#include <cmath>
#include <cstring>

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include "face_alignment/pose_landmarks.h"
#include "face_alignment/pose_model_data.h"
#include "face_alignment/rotation_helpers.h"
#include "support/pose_model_fixture.h"

namespace {

using nimbo_test::MakeSyntheticPoseModel;
using nimbo_test::ProjectPinhole;
using nimbo_test::RodriguesMatrix;
using nimbo_test::ScopedPoseModel;
using nimbo_test::SyntheticCoefficients;
using nimbo_test::SyntheticLayout82;

constexpr float kEstimatorFocal = 1000.0f, kEstimatorCx = 320.0f, kEstimatorCy = 240.0f;

// A face of the loaded model seen by a pinhole camera: turned by rvec, at
// tvec (model units, about 50 pixels per unit at depth 20).
struct Scene {
    cv::Vec3d rvec{0.12, -0.3, 0.25};
    cv::Vec3d tvec{0.3, -0.5, 20.0};
    std::vector<cv::Point2f> landmarks;
    Eigen::Matrix3f rotation;
};

// Reads the global model for both the coefficients and the layout, so the landmarks fit only the
// model loaded at the time of the call.
Scene MakeScene(float amplitude) {
    Scene scene;
    const Eigen::VectorXf c = SyntheticCoefficients(GetPoseModelData(), amplitude);
    scene.landmarks =
        ProjectPinhole(SyntheticLayout82(GetPoseModelData(), c), scene.rvec, scene.tvec, kEstimatorFocal, kEstimatorCx, kEstimatorCy);
    scene.rotation = RodriguesMatrix(scene.rvec);
    return scene;
}

Eigen::Matrix3f RotationOf(const PoseEstimate& e) {
    Eigen::Matrix3f r;
    for (int i = 0; i < 9; ++i) {
        // The pose matrix is 4 by 4 in row order with the translation in the last column. For i =
        // 5, row 1 and column 2, the index is 4 * 1 + 2 = 6.
        r(i / 3, i % 3) = e.pose_matrix[4 * (i / 3) + i % 3];
    }
    return r;
}

// What a failed estimate looks like. The vertex list is 1000 zero points rather than empty, which
// matches the callers here: they all ask for vertices.
void ExpectDefault(const PoseEstimate& e) {
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(e.pose_matrix, identity, sizeof(identity)), 0);
    EXPECT_EQ(e.angles[0], 0.0f);
    EXPECT_EQ(e.angles[1], 0.0f);
    EXPECT_EQ(e.angles[2], 0.0f);
    EXPECT_EQ(e.vertices, std::vector<cv::Point3f>(1000));
    EXPECT_TRUE(e.coefficient_excerpt.empty());
    EXPECT_EQ(e.focal_length, 0.0f);
}

// Angles and matrix are compared byte by byte, so two estimates count as the same only if they
// went through identical arithmetic, not if they are merely close.
bool SameEstimate(const PoseEstimate& a, const PoseEstimate& b) {
    return std::memcmp(a.angles, b.angles, sizeof(a.angles)) == 0 &&
           std::memcmp(a.pose_matrix, b.pose_matrix, sizeof(a.pose_matrix)) == 0 && a.vertices == b.vertices &&
           a.coefficient_excerpt == b.coefficient_excerpt;
}

using PoseEstimation = nimbo_test::SyntheticPoseModelTest;

// The composed pose matrix follows the perspective refinement, the angles the
// weak-perspective fit; both come close to the true head pose.
TEST_F(PoseEstimation, EstimatesAPinholeFace) {
    const Scene scene = MakeScene(0.5f);
    for (const bool contour : {false, true}) {
        const PoseEstimate e = EstimatePose(scene.landmarks, true, false, kEstimatorFocal, kEstimatorCx, kEstimatorCy, false, contour);
        // The silhouette vertices of a turned head lie off the fixed contour
        // vertices the scene is drawn with: the contour fit is a little worse.
        const float tolerance = contour ? 0.06f : 0.03f;
        EXPECT_LT((RotationOf(e) - scene.rotation).cwiseAbs().maxCoeff(), tolerance) << contour << "\n"
                                                                                     << RotationOf(e);
        EXPECT_NEAR(e.pose_matrix[3], 0.3f, 0.05f) << contour;
        EXPECT_NEAR(e.pose_matrix[7], -0.5f, 0.05f) << contour;
        // Depth gets a tolerance of 0.6, 3 percent of 20, against 0.05 for the sideways position.
        EXPECT_NEAR(e.pose_matrix[11], 20.0f, 0.6f) << contour;
        EXPECT_EQ(e.pose_matrix[12], 0.0f);
        EXPECT_EQ(e.pose_matrix[15], 1.0f);
        const Eigen::Vector3f truth = RotationMatrixToEuler(scene.rotation);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(e.angles[i], truth[i], 0.05f) << contour << " angle " << i;
        }
        EXPECT_EQ(e.vertices.size(), 1000u);
        EXPECT_EQ(e.coefficient_excerpt.size(), 10u);
        EXPECT_EQ(e.focal_length, kEstimatorFocal);
        EXPECT_EQ(e.principal_x, kEstimatorCx);
        EXPECT_EQ(e.principal_y, kEstimatorCy);
    }

    const PoseEstimate radians = EstimatePose(scene.landmarks, false, false, kEstimatorFocal, kEstimatorCx, kEstimatorCy);
    const PoseEstimate degrees = EstimatePose(scene.landmarks, false, true, kEstimatorFocal, kEstimatorCx, kEstimatorCy);
    for (int i = 0; i < 3; ++i) {
        // Exact equality holds only if the product is formed in double and rounded to float once,
        // as here.
        EXPECT_EQ(degrees.angles[i], static_cast<float>(radians.angles[i] * 57.29577951308232));
    }
    EXPECT_TRUE(radians.vertices.empty());
}

// 86 points use their first 82; 94 points give the estimate of their first
// 90; other counts the default estimate.
TEST_F(PoseEstimation, PointCountsAndLayouts) {
    const Scene scene = MakeScene(0.3f);
    const PoseEstimate base = EstimatePose(scene.landmarks, true, false, kEstimatorFocal, kEstimatorCx, kEstimatorCy);

    std::vector<cv::Point2f> longer = scene.landmarks;
    // These points lie far outside the face, so using even one of them would move the estimate.
    longer.insert(longer.end(), 4, cv::Point2f(-500.0f, 9000.0f));
    EXPECT_TRUE(SameEstimate(EstimatePose(longer, true, false, kEstimatorFocal, kEstimatorCx, kEstimatorCy), base));

    std::vector<cv::Point2f> list94(94);
    for (int i = 0; i < 94; ++i) {
        // The list need not form a proper face, since only the agreement of the two calls is
        // checked.
        list94[i] = scene.landmarks[i % 82] + cv::Point2f(0.1f * i, 0.0f);
    }
    const std::vector<cv::Point2f> list90(list94.begin(), list94.begin() + 90);
    EXPECT_TRUE(SameEstimate(EstimatePose(list94, true, false, kEstimatorFocal, kEstimatorCx, kEstimatorCy),
                             EstimatePose(list90, true, false, kEstimatorFocal, kEstimatorCx, kEstimatorCy)));

    // The counts next to the accepted 82 and 94, and the empty list. Each capture is closed within
    // its pass because googletest allows one stdout capture at a time.
    for (const size_t count : {0u, 81u, 83u, 95u}) {
        testing::internal::CaptureStdout();
        ExpectDefault(EstimatePose(std::vector<cv::Point2f>(count), true, false, kEstimatorFocal, kEstimatorCx, kEstimatorCy));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: number of points doesn't match.\n") << count;
    }
}

// A refinement that cannot run (the fit's scale comes out NaN from NaN
// landmarks; a zero focal length) gives the default estimate.
TEST_F(PoseEstimation, FailedRefinementGivesTheDefault) {
    std::vector<cv::Point2f> landmarks = MakeScene(0.3f).landmarks;
    ExpectDefault(EstimatePose(landmarks, true, false, 0.0f, kEstimatorCx, kEstimatorCy));
    landmarks[5].x = std::nanf("");
    testing::internal::CaptureStdout();
    ExpectDefault(EstimatePose(landmarks, true, false, kEstimatorFocal, kEstimatorCx, kEstimatorCy));
    testing::internal::GetCapturedStdout();
}

// The shared record is made on first use, carries the fit over and goes with
// the estimator's destruction.
TEST_F(PoseEstimation, SharedRecordLivesUntilTheEstimatorGoes) {
    const Scene scene = MakeScene(0.3f);
    // The estimator is held for its lifetime alone; the estimates run through the free function
    // and reach the shared record in the global model data.
    auto estimator = std::make_unique<PoseEstimator>();
    EXPECT_EQ(estimator->Uninit(), 0);
    ASSERT_EQ(GetPoseModelData().shared_fitting_model, nullptr);
    EstimatePose(scene.landmarks, false, false, kEstimatorFocal, kEstimatorCx, kEstimatorCy, true, true);
    const PoseFittingModel* shared = GetPoseModelData().shared_fitting_model.get();
    ASSERT_NE(shared, nullptr);
    // The scale should be near 1000 / 20 = 50 pixels per unit, so a value above 40 shows that the
    // fit was written back to the record.
    EXPECT_GT(shared->pose[0], 40.0f);
    EXPECT_EQ(shared->contour_vertex_ids.size(), 36u);
    const PoseEstimate second = EstimatePose(scene.landmarks, false, false, kEstimatorFocal, kEstimatorCx, kEstimatorCy, true, true);
    EXPECT_EQ(GetPoseModelData().shared_fitting_model.get(), shared);
    EXPECT_LT((RotationOf(second) - scene.rotation).cwiseAbs().maxCoeff(), 0.03f);
    estimator.reset();
    EXPECT_EQ(GetPoseModelData().shared_fitting_model, nullptr);
    EXPECT_TRUE(GetPoseModelData().loaded);
}

// Fills all 256 slots by repeating the given points, so whichever slots are read hold real
// coordinates. The list must not be empty, because its size is the divisor of the index.
jx_face_shape_t FullRecordOf(const std::vector<cv::Point2f>& slots) {
    jx_face_shape_t shape;
    std::memset(&shape, 0, sizeof(shape));
    const int32_t counts[7] = {24, 16, 22, 72, 41, 7, 34};
    std::copy(counts, counts + 7, shape.counts);
    for (int k = 0; k < 256; ++k) {
        shape.points[k][0] = slots[k % slots.size()].x;
        shape.points[k][1] = slots[k % slots.size()].y;
    }
    return shape;
}

// A reduced record (counts 8, 8, 22, 22, 41, 7, 6) whose 94-point list
// reduces back to (nearly) the given 82 points: dropped points repeat their
// neighbours, the 19 contour points are stretched over 21.
jx_face_shape_t ReducedRecordOf(const std::vector<cv::Point2f>& p) {
    // l is the 94-point list. Six points are doubled, the contour grows by two and four fillers
    // close the list: 82 + 6 + 2 + 4 = 94. The fillers can be any point, since the last four are
    // ignored by the estimate.
    std::vector<cv::Point2f> l(94);
    auto copy = [&](int to, int from, int n) { std::copy(p.begin() + from, p.begin() + from + n, l.begin() + to); };
    copy(0, 0, 34);
    l[34] = l[35] = p[34];
    copy(36, 35, 7);
    l[43] = l[44] = p[42];
    copy(45, 43, 12);
    l[57] = l[58] = p[55];
    l[59] = p[56];
    l[60] = l[61] = p[57];
    l[62] = l[63] = p[58];
    l[64] = p[59];
    l[65] = l[66] = p[60];
    for (int m = 0; m <= 20; ++m) {
        const float at = 18.0f * m / 20.0f;
        // The 21 positions step by 0.9 through 19 points: m = 1 lies 0.9 of the way from p[61] to
        // p[62], and m = 10 falls on p[70]. At m = 20 the clamp to 17 gives weight 1 on p[79], so
        // p[80], which is no contour point, stays out.
        const int q = std::min(static_cast<int>(at), 17);
        l[67 + m] = p[61 + q] + (at - q) * (p[62 + q] - p[61 + q]);
    }
    l[88] = p[80];
    l[89] = p[81];
    std::fill(l.begin() + 90, l.end(), p[32]);

    // g lists the record's points without gaps: 32 + 22 + 22 + 41 + 7 + 6 = 130. Slots that
    // nothing below writes, such as the group of 7 at 117, keep the filler p[32].
    std::vector<cv::Point2f> g(130, p[32]);
    std::copy(l.begin(), l.begin() + 32, g.begin());
    const int nose_order[13] = {0, 4, 18, 19, 7, 8, 10, 11, 12, 14, 15, 21, 20};
    for (int i = 0; i < 13; ++i) {
        g[32 + nose_order[i]] = l[32 + i];
    }
    // Both neighbours are made equal so that averaging them later changes nothing.
    g[32 + 9] = g[32 + 8];    // x of nose 8 is averaged with nose 9
    g[32 + 13] = g[32 + 14];  // nose 14 becomes its midpoint with nose 13
    std::copy(l.begin() + 45, l.begin() + 67, g.begin() + 54);
    for (int m = 0; m <= 20; ++m) {
        g[76 + 2 * m] = l[67 + m];
        // 21 points and the 20 midpoints between them make up the 41 contour slots 76 to 116. At m
        // = 20 a midpoint would mix in l[88] and spill into slot 117 of the next group.
        if (m < 20) {
            g[77 + 2 * m] = (l[67 + m] + l[68 + m]) * 0.5f;
        }
    }
    std::copy(l.begin() + 88, l.end(), g.begin() + 124);

    jx_face_shape_t shape;
    std::memset(&shape, 0, sizeof(shape));
    const int32_t counts[7] = {8, 8, 22, 22, 41, 7, 6};
    std::copy(counts, counts + 7, shape.counts);
    // The groups start where the full record has them, with room for 16, 16, 24, 24, 22, 72, 41, 7
    // and 34 points, 256 in total. The reduced groups fill just the front of their room: the
    // second starts at slot 16 although the first ends at 7. The first two counts each stand for
    // two groups, which turns seven counts into nine groups.
    const int first_slot[9] = {0, 16, 32, 56, 80, 102, 174, 215, 222};
    const int group_size[9] = {8, 8, 8, 8, 22, 22, 41, 7, 6};
    for (int group = 0, k = 0; group < 9; ++group) {
        for (int i = 0; i < group_size[group]; ++i, ++k) {
            shape.points[first_slot[group] + i][0] = g[k].x;
            shape.points[first_slot[group] + i][1] = g[k].y;
        }
    }
    return shape;
}

TEST(FaceShape3D, WithoutAModelOrWithWrongCounts) {
    jx_face_shape_3d_t result;
    // The pattern makes any byte the call fails to write visible. Without a model the call still
    // returns 0 and has to write the default over it.
    std::memset(&result, 0x5a, sizeof(result));
    jx_face_shape_t shape = FullRecordOf({cv::Point2f(100, 100), cv::Point2f(140, 180)});
    testing::internal::CaptureStdout();
    ASSERT_EQ(ComputeFaceShape3D(false, &result, kEstimatorFocal, kEstimatorCx, kEstimatorCy, shape), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: pose estimate not global init.\n");
    for (int k = 0; k < 1000; ++k) {
        ASSERT_TRUE(result.vertices[k][0] == 0.0f && result.vertices[k][1] == 0.0f && result.vertices[k][2] == 0.0f);
    }
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(result.pose_matrix, identity, sizeof(identity)), 0);
    EXPECT_EQ(result.angles[0] + result.angles[1] + result.angles[2], 0.0f);

    std::memset(&result, 0x5a, sizeof(result));
    jx_face_shape_3d_t untouched;
    std::memcpy(&untouched, &result, sizeof(result));
    std::memset(shape.counts, 0, sizeof(shape.counts));
    testing::internal::CaptureStdout();
    EXPECT_EQ(ComputeFaceShape3D(false, &result, kEstimatorFocal, kEstimatorCx, kEstimatorCy, shape), -110);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[E/JXFaceAlignment] [jx_face_alignment_get_face_shape_3d] Get Face Shape 3D with wrong pts num : 0\n");
    shape.counts[3] = 1000;
    testing::internal::CaptureStdout();
    EXPECT_EQ(ComputeFaceShape3D(false, &result, kEstimatorFocal, kEstimatorCx, kEstimatorCy, shape), -110);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("wrong pts num : 1000\n"), std::string::npos);
    // The wrong counts are refused before anything is written to the result.
    EXPECT_EQ(std::memcmp(&result, &untouched, sizeof(result)), 0);
    // The shape still has its wrong counts, so -99 instead of -110 shows that the null result is
    // checked first.
    EXPECT_EQ(ComputeFaceShape3D(false, nullptr, kEstimatorFocal, kEstimatorCx, kEstimatorCy, shape), -99);
}

TEST_F(PoseEstimation, FillsTheResultRecord) {
    const Scene scene = MakeScene(0.3f);
    const jx_face_shape_t shape = ReducedRecordOf(scene.landmarks);
    jx_face_shape_3d_t result;
    std::memset(&result, 0, sizeof(result));
    ASSERT_EQ(ComputeFaceShape3D(true, &result, kEstimatorFocal, kEstimatorCx, kEstimatorCy, shape), 0);
    const Eigen::Vector3f truth = RotationMatrixToEuler(scene.rotation);
    for (int i = 0; i < 3; ++i) {
        // The record holds degrees, so the radian truth is converted and 3 degrees are allowed.
        EXPECT_NEAR(result.angles[i], truth[i] * 57.29577951308232, 3.0) << "angle " << i;
    }
    EXPECT_NEAR(result.pose_matrix[11], 20.0f, 0.6f);

    std::vector<cv::Point2f> list;
    int64_t gathered = 0;
    ASSERT_EQ(FaceShapeTo94Points(shape, list, gathered), 0);
    // The same list sent through EstimatePose with vertices and degrees switched on must give the
    // same bits, so the record adds no arithmetic of its own.
    const PoseEstimate e = EstimatePose(list, true, true, kEstimatorFocal, kEstimatorCx, kEstimatorCy);
    EXPECT_EQ(std::memcmp(result.angles, e.angles, sizeof(e.angles)), 0);
    EXPECT_EQ(std::memcmp(result.pose_matrix, e.pose_matrix, sizeof(e.pose_matrix)), 0);
    EXPECT_EQ(result.vertices[999][2], e.vertices[999].z);
    EXPECT_EQ(result.vertices[0][0], e.vertices[0].x);
}

// A mesh of fewer than 1000 vertices (only a model the loader refuses has
// one) fills the vertices it has and zeros after.
TEST(FaceShape3DShortMesh, ZerosAfterTheMesh) {
    PoseModelData model = MakeSyntheticPoseModel(20);
    const Eigen::MatrixXf basis = model.mesh_basis;
    const Eigen::VectorXf mean = model.mesh_mean;
    // The copies above are needed because resize does not keep an Eigen matrix's contents. The
    // mesh is stored as one block per axis, so the first 500 entries of each 1000-long block are
    // moved together: the y of vertex 0 goes from index 1000 to 500.
    model.mesh_mean.resize(1500);
    model.mesh_basis.resize(1500, 20);
    for (int axis = 0; axis < 3; ++axis) {
        model.mesh_mean.segment(500 * axis, 500) = mean.segment(1000 * axis, 500);
        model.mesh_basis.middleRows(500 * axis, 500) = basis.middleRows(1000 * axis, 500);
    }
    model.loaded = true;
    ScopedPoseModel scoped(std::move(model), false);
    // The scene is drawn with the shortened model, so this has to come after the line that
    // installs it.
    const jx_face_shape_t shape = ReducedRecordOf(MakeScene(0.3f).landmarks);
    jx_face_shape_3d_t result;
    std::memset(&result, 0x5a, sizeof(result));
    ASSERT_EQ(ComputeFaceShape3D(false, &result, kEstimatorFocal, kEstimatorCx, kEstimatorCy, shape), 0);
    EXPECT_NE(result.pose_matrix[11], 0.0f);  // an estimate, not the default
    // Vertex 499 is the last one the mesh has; from 500 on, zeros must have replaced the 0x5a
    // pattern.
    EXPECT_NE(result.vertices[499][0], 0.0f);
    for (int k = 500; k < 1000; ++k) {
        ASSERT_TRUE(result.vertices[k][0] == 0.0f && result.vertices[k][1] == 0.0f && result.vertices[k][2] == 0.0f);
    }
}

}  // namespace
