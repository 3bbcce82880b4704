/*
 * Checks the data side of the pose model: picking landmarks into flat vectors, projecting model
 * points with a pose, evaluating the mesh, laying out a fitting record and validating a model
 * before it becomes the process-wide one. Vectors are stored in coordinate blocks, all x values
 * first, then y, then z where there is one, and the index arithmetic in the tests follows from
 * that. GatherLandmarks with contour points and PoseFittingModel share a block length of 96, so
 * their rows line up. ScopedPoseModel installs a synthetic model for the tests that read it
 * through GetPoseModelData.
 */
#include "face_alignment/pose_model_data.h"

#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "support/synthetic_pose_model.h"

namespace {

using nimbo_test::MakeSyntheticPoseModel;
using nimbo_test::ScopedPoseModel;

// Points whose x is their index and y is 1000 + index.
std::vector<cv::Point2f> IndexedPoints(int n) {
    std::vector<cv::Point2f> p;
    for (int i = 0; i < n; ++i) {
        p.emplace_back(static_cast<float>(i), 1000.0f + i);
    }
    return p;
}

TEST(PoseModelData, GatherLandmarks) {
    Eigen::VectorXf out = Eigen::VectorXf::Constant(3, 7.0f);
    // A wrong count on either side of 82 is refused before the output is touched; the preset 7s
    // prove it.
    EXPECT_EQ(GatherLandmarks(IndexedPoints(81), out, false), -1);
    EXPECT_EQ(GatherLandmarks(IndexedPoints(83), out, true), -1);
    EXPECT_EQ(out, Eigen::VectorXf::Constant(3, 7.0f));

    ASSERT_EQ(GatherLandmarks(IndexedPoints(82), out, false), 0);
    // 60 landmarks, x block then y block, so entry 60 is the y of landmark 0.
    ASSERT_EQ(out.size(), 120);
    EXPECT_EQ(out[33], 33.0f);  // landmark 34 left out
    EXPECT_EQ(out[34], 35.0f);
    EXPECT_EQ(out[58], 60.0f);
    EXPECT_EQ(out[59], 70.0f);
    EXPECT_EQ(out[60], 1000.0f);

    ASSERT_EQ(GatherLandmarks(IndexedPoints(82), out, true), 0);
    ASSERT_EQ(out.size(), 192);
    // Landmark 70 is missing here because it already closes the fixed block at index 59.
    const float contour[18] = {61, 62, 63, 64, 65, 66, 67, 68, 69, 71, 72, 73, 74, 75, 76, 77, 78, 79};
    for (int i = 0; i < 18; ++i) {
        EXPECT_EQ(out[60 + i], contour[i]);
        // The 18 contour landmarks are entered twice, at 60-77 and 78-95, which makes 60 + 2*18 =
        // 96 values per coordinate.
        EXPECT_EQ(out[78 + i], contour[i]);
        EXPECT_EQ(out[96 + 78 + i], 1000.0f + contour[i]);
    }
}

TEST(PoseModelData, ProjectLandmarksAndMesh) {
    // Two points, one coefficient moving both along x.
    Eigen::VectorXf mean(6);
    // Read by blocks, the points are (1, 3, 5) and (2, 4, 6).
    mean << 1, 2, 3, 4, 5, 6;
    Eigen::MatrixXf basis = Eigen::MatrixXf::Zero(6, 1);
    basis(0, 0) = basis(1, 0) = 1.0f;
    Eigen::VectorXf pose(6);
    // The pose holds the scale, three rotation vector components and the x and y shift.
    pose << 2.0f, 0.0f, 0.0f, static_cast<float>(CV_PI / 2), 10.0f, 20.0f;  // quarter turn about z
    Eigen::VectorXf out;
    ASSERT_EQ(ProjectLandmarks(mean, basis, Eigen::VectorXf::Constant(1, 0.5f), pose, out), 0);
    // (x, y) -> (-y, x), scaled by 2 and moved.
    Eigen::VectorXf expected(4);
    // The coefficient 0.5 first moves x to 1.5 and 2.5. The result is 4, 2 for x and 23, 25 for y.
    expected << 10 - 2 * 3, 10 - 2 * 4, 20 + 2 * 1.5f, 20 + 2 * 2.5f;
    EXPECT_TRUE(out.isApprox(expected, 1e-5f)) << out.transpose();
    out.resize(0);
    EXPECT_EQ(ProjectLandmarks(mean, basis, Eigen::VectorXf::Zero(2), pose, out), -1);
    EXPECT_EQ(out.size(), 0);

    ScopedPoseModel scoped(MakeSyntheticPoseModel(20));
    ASSERT_TRUE(scoped.Loaded());
    const PoseModelData& model = GetPoseModelData();
    Eigen::MatrixXf mesh;
    // With zero coefficients the mesh is the mean itself, rearranged from one vector of 3000 into
    // 1000 rows of x, y, z.
    ASSERT_EQ(EvaluateMesh(Eigen::VectorXf::Zero(20), mesh), 0);
    ASSERT_EQ(mesh.rows(), 1000);
    EXPECT_EQ(mesh(5, 0), model.mesh_mean[5]);
    EXPECT_EQ(mesh(5, 1), model.mesh_mean[1005]);
    EXPECT_EQ(mesh(5, 2), model.mesh_mean[2005]);
    EXPECT_EQ(EvaluateMesh(Eigen::VectorXf::Zero(19), mesh), -1);
    // The refused call leaves the earlier mesh in place.
    EXPECT_EQ(mesh.rows(), 1000);
}

TEST(PoseModelData, FittingRecordLayout) {
    const PoseModelData model = MakeSyntheticPoseModel(17);
    const PoseFittingModel record(model);
    EXPECT_TRUE(record.contour_vertex_ids.empty());
    EXPECT_EQ(record.pose, Eigen::VectorXf::Zero(6));
    EXPECT_EQ(record.coefficients, Eigen::VectorXf::Zero(17));
    // One weight per unknown: 6 for the pose and 17 for the coefficients.
    EXPECT_EQ(record.prior_weights, Eigen::VectorXf::Zero(23));
    ASSERT_EQ(record.point_mean.size(), 288);
    ASSERT_EQ(record.point_basis.rows(), 288);
    for (int block = 0; block < 3; ++block) {
        // The model's blocks of 60 are spread out to blocks of 96. The 36 rows left in each block
        // start at zero and match the contour entries of GatherLandmarks.
        EXPECT_EQ(record.point_mean.segment(96 * block, 60), model.landmark_mean.segment(60 * block, 60));
        EXPECT_EQ(record.point_basis.middleRows(96 * block, 60), model.landmark_basis.middleRows(60 * block, 60));
        EXPECT_TRUE(record.point_mean.segment(96 * block + 60, 36).isZero());
        EXPECT_TRUE(record.point_basis.middleRows(96 * block + 60, 36).isZero());
    }
}

// Every requirement of the loader, one broken model each; the process-wide
// model stays as it was.
TEST(PoseModelData, LoadPoseModelChecksTheModel) {
    // NaN gets its own cases because a test such as "sigma <= 0" is false for it and would let it
    // through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::pair<const char*, std::function<void(PoseModelData&)>>> faults = {
        {"K below 16", [](PoseModelData& m) { m = MakeSyntheticPoseModel(15); }},
        {"sigma 0", [](PoseModelData& m) { m.shape_sigma[3] = 0.0f; }},
        {"sigma NaN", [nan](PoseModelData& m) { m.shape_sigma[3] = nan; }},
        {"999 vertices",
         [](PoseModelData& m) {
             // 2997 is still a multiple of 3 and mean and basis still agree, so only the vertex
             // count can cause the refusal.
             m.mesh_mean.conservativeResize(2997);
             m.mesh_basis.conservativeResize(2997, Eigen::NoChange);
         }},
        {"mesh rows not 3N", [](PoseModelData& m) { m.mesh_mean.conservativeResize(3001); }},
        {"mesh basis columns", [](PoseModelData& m) { m.mesh_basis.conservativeResize(Eigen::NoChange, 19); }},
        {"landmark rows", [](PoseModelData& m) { m.landmark_mean.conservativeResize(177); }},
        {"landmark columns", [](PoseModelData& m) { m.landmark_basis.conservativeResize(Eigen::NoChange, 21); }},
        {"silhouette basis rows", [](PoseModelData& m) { m.silhouette_basis.conservativeResize(3, 20); }},
        {"no silhouette",
         [](PoseModelData& m) {
             m.silhouette_mean.resize(0);
             m.silhouette_basis.resize(0, 20);
         }},
        {"no contour lines", [](PoseModelData& m) { m.contour_lines.clear(); }},
        {"empty line", [](PoseModelData& m) { m.contour_lines[4].clear(); }},
        {"index V", [](PoseModelData& m) { m.contour_lines[4][1] = 90; }},
        {"negative index", [](PoseModelData& m) { m.contour_lines[4][1] = -1; }},
        {"box width 0", [](PoseModelData& m) { m.landmark_box_width = 0.0f; }},
        {"box height NaN", [nan](PoseModelData& m) { m.landmark_box_height = nan; }},
        {"shared record of other K",
         [](PoseModelData& m) {
             m.shared_fitting_model = std::make_unique<PoseFittingModel>(MakeSyntheticPoseModel(16));
         }},
        {"shared record with a foreign id",
         [](PoseModelData& m) {
             // Built from the model under test, so its sizes fit and the ids assigned next are the
             // only fault.
             m.shared_fitting_model = std::make_unique<PoseFittingModel>(m);
             m.shared_fitting_model->contour_vertex_ids.assign(36, 90);
         }},
    };
    for (const auto& fault : faults) {
        // The loader takes the model by move, so each fault needs a fresh one.
        PoseModelData model = MakeSyntheticPoseModel(20);
        fault.second(model);
        testing::internal::CaptureStdout();
        EXPECT_EQ(LoadPoseModel(std::move(model)), -1) << fault.first;
        EXPECT_NE(testing::internal::GetCapturedStdout().find("[E/JXFaceAlignment] [LoadPoseModel] pose model refused"),
                  std::string::npos)
            << fault.first;
        // A refused model must not be installed even in part, so the flag and the sigma vector are
        // both looked at. This relies on no model being loaded when the test starts.
        EXPECT_FALSE(GetPoseModelData().loaded) << fault.first;
        EXPECT_EQ(GetPoseModelData().shape_sigma.size(), 0) << fault.first;
    }

    PoseModelData model = MakeSyntheticPoseModel(20);
    // The record copies its layout from the model, so it has to be built before the model is moved
    // away.
    model.shared_fitting_model = std::make_unique<PoseFittingModel>(model);
    ScopedPoseModel scoped(std::move(model));
    EXPECT_TRUE(scoped.Loaded());
    EXPECT_TRUE(GetPoseModelData().loaded);
    ReleasePoseModel();
    // Release drops the shared record only; the model itself stays loaded.
    EXPECT_EQ(GetPoseModelData().shared_fitting_model, nullptr);
    ReleasePoseModel();  // nothing to release: no effect
    EXPECT_TRUE(GetPoseModelData().loaded);
}

}  // namespace
