/*
 * Tests the V1 side of the face-fitting API, whose record holds shared vectors and whose
 * translation is given in metres in the pose matrix. The fixture opens a V1 bundle, fits projected
 * landmarks through the C-style call and compares the record with the fitter behind the handle.
 * Further tests cover the three creators, the refusal of handles of the wrong kind, and the mesh
 * rebuild of the second model family. The last ones call fitter methods directly, with inputs
 * small enough to work out by hand, for the eye weights, the blending of two bases and the
 * conversion of an aligned camera matrix.
 */
#include "3DFaceLib/dko_face3D_V1.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>

#include "3DFaceLib/BlendshapeSlots.h"
#include "3DFaceLib/CameraMatrix.h"
#include "3DFaceLib/FaceAlgorithm.h"
#include "3DFaceLib/FittingFace.h"
#include "3DFaceLib/VQFace3DPointsStable.h"
#include "3DFaceLib/dko_face3D.h"
#include "support/bundle_writer.h"
#include "support/face3d_handle.h"
#include "support/face3d_landmarks.h"
#include "support/scratch_dir.h"

namespace {

using nimbo_test::BundleHeadPose;
using nimbo_test::Face3DHandle;
using nimbo_test::ProjectBundleLandmarks;

class DkoFace3DV1Test : public ::testing::Test {
protected:
    void SetUp() override {
        bundle_ = nimbo_test::WriteV1Bundle(dir_.Path());
        // The handle helper opens V3 bundles unless it is given a creator, so the V1 one has to be
        // named. The kind of bundle and the creator must agree.
        handle_ = std::make_unique<Face3DHandle>(bundle_.path, dko_dl_face3D_create);
        ASSERT_EQ(handle_->created(), 0);
        ASSERT_NE(handle_->get(), nullptr);
    }

    void*& H() { return handle_->get(); }
    FaceAlgorithm& Fitter() { return handle_->fitter(); }

    // The face id is fixed at 3, so fits in a test continue one face. In config, the first number
    // selects the mesh layout, the second the fitting level with 0 for pose only, and the third is
    // 0 for the mean mesh.
    int Fit(const std::vector<cv::Point2f>& points, face_config_3d config,
            const std::vector<std::pair<int, float>>& overrides = {}) {
        return dko_dl_face3D_mesh_fitting(H(), points, camera_.width, camera_.height, camera_.fov, 3, config, nullptr,
                                          out_, overrides, false);
    }

    nimbo_test::ScratchDir dir_;
    nimbo_test::WrittenBundle bundle_;
    std::unique_ptr<Face3DHandle> handle_;
    nimbo_test::Face3DCamera camera_;
    common_face_shape_3d out_;
};

TEST_F(DkoFace3DV1Test, FillsTheRecordFromTheFit) {
    std::string version;
    ASSERT_EQ(dko_dl_get_version(H(), version), 0);
    EXPECT_EQ(version, "4.1.5.4");
    const std::vector<float> truth = BundleHeadPose(4.f, 10.f);
    ASSERT_EQ(Fit(ProjectBundleLandmarks(truth, camera_), {0, 1, 1}), 0);
    FaceAlgorithm& fa = Fitter();
    EXPECT_EQ(out_.face_id, 3);
    EXPECT_NEAR(out_.pose_angles[1], 10.f, 2.0);
    // Here angles and translation are separate arrays, so the depth is at index 2, while the true
    // pose keeps it at index 5.
    EXPECT_NEAR(out_.pose_values[2], truth[5], 5.0);
    // Rows 1 and 2 negated, translation in metres, stored column by column.
    EXPECT_FLOAT_EQ(out_.pose_matrix[12], out_.pose_values[0] * 0.001f);
    EXPECT_FLOAT_EQ(out_.pose_matrix[13], -out_.pose_values[1] * 0.001f);
    EXPECT_FLOAT_EQ(out_.pose_matrix[14], -out_.pose_values[2] * 0.001f);
    for (int i : {3, 7, 11}) EXPECT_EQ(out_.pose_matrix[i], 0.f);
    EXPECT_EQ(out_.pose_matrix[15], 1.f);
    EXPECT_EQ(out_.fit_confidence, fa.fit_confidence);

    // The record's arrays are shared pointers. This has to be an ASSERT, since the lines below
    // dereference them.
    ASSERT_TRUE(out_.names && out_.expression_weights && out_.vertices && out_.landmark_vertices);
    ASSERT_EQ(out_.names->size(), 52u);
    for (int s : {0, 22, 51}) EXPECT_EQ((*out_.names)[size_t(s)], VQFace3D_slotName(s));
    EXPECT_EQ(out_.expression_weights->size(), 52u);
    // 66 landmarks are stored as x, y, z triples, so entry 3 * 30 + 2 = 92 is the z of landmark
    // 30. It is scaled to metres but keeps its sign, unlike the third row of the pose matrix.
    ASSERT_EQ(out_.landmark_vertices->size(), 3u * 66u);
    EXPECT_FLOAT_EQ((*out_.landmark_vertices)[3 * 30 + 2], fa.landmark_points[30].z * 0.001f);
    ASSERT_EQ(out_.vertices->size(), 3 * fa.render_vertex_ids.size());
    // The record holds only the vertices to be drawn, in the order of render_vertex_ids. Its
    // vertex 7 is therefore not mesh vertex 7 but the one whose number stands at position 7 of
    // that list.
    const int id = fa.render_vertex_ids[7];
    EXPECT_FLOAT_EQ((*out_.vertices)[3 * 7 + 1], fa.mesh_vertices[size_t(id)].y * 0.001f);
    EXPECT_EQ(out_.texture_coordinates->size(), 3700u);
    EXPECT_EQ(out_.triangles->size(), 10560u);

    // The other mesh layout changes all three arrays together: 3650 / 2 = 1825 texture pairs match
    // 5475 / 3 = 1825 vertices, and 10500 / 3 gives 3500 triangles. Mixing arrays of the two
    // layouts would break the triangle indices.
    ASSERT_EQ(Fit(ProjectBundleLandmarks(truth, camera_), {1, 1, 1}), 0);
    EXPECT_EQ(out_.texture_coordinates->size(), 3650u);
    EXPECT_EQ(out_.triangles->size(), 10500u);
    EXPECT_EQ(out_.vertices->size(), 5475u);
}

TEST_F(DkoFace3DV1Test, PoseOnlyFitWritesOnlyTheEyeSlots) {
    ASSERT_EQ(Fit(ProjectBundleLandmarks(BundleHeadPose(0.f, 5.f), camera_), {0, 0, 0}), 0);
    const FaceAlgorithm& fa = Fitter();
    ASSERT_EQ(fa.expression_weights.size(), 52u);
    for (int s = 0; s < 52; ++s) {
        // On a V1 handle the fitter's weights are indexed by output slot. Slots 22 and 42 hold the
        // blinks, 39 and 51 the wide eyes, and these come from the lid geometry even when no
        // expression is fitted.
        if (s != 22 && s != 42 && s != 39 && s != 51) {
            EXPECT_EQ(fa.expression_weights[size_t(s)], 0.f) << s;
        }
    }
    // The mean mesh as stored.
    EXPECT_EQ(fa.mesh_vertices[9].x, fa.mean.at<float>(27));
}

TEST_F(DkoFace3DV1Test, LevelTwoAfterCalibrationRefitsFromTheReference) {
    const std::vector<cv::Point2f> points = ProjectBundleLandmarks(BundleHeadPose(0.f, 5.f), camera_);
    ASSERT_EQ(dko_dl_face3d_calibrate_face(H()), 0);
    // One call does both steps. It takes the pending calibration from its own result, and at level
    // 2 the expression is then measured against that reference.
    ASSERT_EQ(Fit(points, {0, 2, 1}), 0);
    EXPECT_EQ(Fitter().calibration_weight, 1.f);
    EXPECT_FALSE(Fitter().calibrate_requested);
    EXPECT_EQ(Fitter().reference_identity_coefficients, Fitter().identity_coefficient_list);
    // The same face against its own reference: nearly neutral.
    for (int s : {0, 19, 33}) EXPECT_NEAR(Fitter().expression_weights[size_t(s)], 0.f, 0.05) << s;
}

TEST_F(DkoFace3DV1Test, NetworkAssistedFitWritesOverridesAtTheirSlots) {
    FaceAlgorithm& fa = Fitter();
    // This test calls the fitter directly, so it sets the smoothing and the expression level
    // itself. Zero strength keeps smoothing from pulling the weights away from the override
    // values, which are checked to 1e-5.
    fa.configSmooth(0.f, 3, true);
    float pose[6];
    cv::Mat model_matrix;
    fa.expression_level = 1;
    ASSERT_TRUE(fa.returnPoseProfileWithPerspective_Deep(ProjectBundleLandmarks(BundleHeadPose(0.f, 0.f), camera_),
                                                         camera_.width, camera_.height, camera_.fov, pose, model_matrix,
                                                         {{19, 0.7f}, {47, 0.25f}}, FaceAlgoMeshMean));
    // Both overrides land at the index of their slot, and slot 5, which was not listed, stays at
    // zero.
    EXPECT_NEAR(fa.expression_weights[19], 0.7f, 1e-5);
    EXPECT_NEAR(fa.expression_weights[47], 0.25f, 1e-5);
    EXPECT_EQ(fa.expression_weights[5], 0.f);
}

// As on a V3 handle: camera values beyond any frame give -1, the record and
// the face as they were, so the next ordinary fit is that of a face that
// never saw them.
TEST_F(DkoFace3DV1Test, AbsurdCamerasNeverSpoilTheFace) {
    const std::vector<cv::Point2f> points = ProjectBundleLandmarks(BundleHeadPose(3.f, 12.f), camera_);
    const face_config_3d config{0, 1, 1};
    // One ordinary fit comes first, so the refused calls meet a face that already has state to
    // lose.
    ASSERT_EQ(Fit(points, config), 0);
    const int cameras[][2] = {{INT_MAX, 720}, {1280, INT_MAX}, {0, 720}, {1280, -720}};
    for (const auto& camera : cameras) {
        SCOPED_TRACE(testing::Message() << camera[0] << " x " << camera[1]);
        common_face_shape_3d record;
        // The unusual id and the null vertices pointer serve as marks: either would change if the
        // refused call had filled the record.
        record.face_id = -5;
        testing::internal::CaptureStderr();
        EXPECT_EQ(dko_dl_face3D_mesh_fitting(H(), points, camera[0], camera[1], 60.f, 3, config, nullptr, record, {},
                                             false),
                  -1);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(record.face_id, -5);
        EXPECT_FALSE(record.vertices);
    }
    Face3DHandle clean(bundle_.path, dko_dl_face3D_create);
    common_face_shape_3d expected;
    // The other handle fits twice because this one has one ordinary fit behind it and makes its
    // second below. Only the second results are compared, as expected is overwritten on each pass.
    for (int frame = 0; frame < 2; ++frame)
        ASSERT_EQ(dko_dl_face3D_mesh_fitting(clean.get(), points, 1280, 720, 60.f, 3, config, nullptr, expected, {},
                                             false),
                  0);
    ASSERT_EQ(Fit(points, config), 0);
    // The pointers are dereferenced to compare contents. The match is exact, so even a slight
    // shift in the smoothing history would fail.
    EXPECT_EQ(*out_.vertices, *expected.vertices);
    EXPECT_EQ(*out_.expression_weights, *expected.expression_weights);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(out_.pose_values[i], expected.pose_values[i]) << i;
}

TEST_F(DkoFace3DV1Test, RefusesHandlesAndRecordsOfAnotherKind) {
    const std::vector<cv::Point2f> points = ProjectBundleLandmarks(BundleHeadPose(0.f, 0.f), camera_);
    // Each bundle gets its own directory. They are declared before the handles and so are removed
    // after them.
    nimbo_test::ScratchDir v3_dir, full_dir, family_dir;
    Face3DHandle v3(nimbo_test::WriteV3Bundle(v3_dir.Path()).path);
    Face3DHandle full(nimbo_test::WriteFullShapeBundle(full_dir.Path()).path, dko_dl_face3D_create_full_pca);
    Face3DHandle family(nimbo_test::WriteSecondFamilyBundle(family_dir.Path()).path, dko_dl_face3D_create_bolu_pca);
    testing::internal::CaptureStderr();
    auto v3_record = nimbo_test::FilledFaceRecord(0x22);
    EXPECT_EQ(dko_dl_face3D_mesh_fitting_V3(H(), points, 1280, 720, 60.f, 0, *v3_record, VQFace3DExpressionLevelNormal,
                                            1, {}, false),
              -1);
    EXPECT_TRUE(nimbo_test::SameFaceRecord(*v3_record, *nimbo_test::FilledFaceRecord(0x22)));
    const cv::Mat image(720, 1280, CV_8UC4, cv::Scalar::all(0));
    const std::vector<cv::Point2f> points94 = nimbo_test::Face94FromFace68(points);
    // 51 weights are one short of the 52 slots, which the call must notice before using them.
    // After the reset the pointer is null, and that is refused too.
    out_.expression_weights = std::make_shared<std::vector<float>>(51, 0.f);
    EXPECT_EQ(dko_dl_face3D_deep_pose(H(), points94, image, 60.f, 0, {0, 1, 1}, out_), -1);
    out_.expression_weights.reset();
    EXPECT_EQ(dko_dl_face3D_deep_pose(H(), points94, image, 60.f, 0, {0, 1, 1}, out_), -1);

    // All three handles load correctly, so each refusal below comes from the kind of model and not
    // from a broken one.
    for (Face3DHandle* h : {&v3, &full, &family}) {
        ASSERT_EQ(h->created(), 0);
        EXPECT_EQ(dko_dl_face3D_mesh_fitting(h->get(), points, 1280, 720, 60.f, 0, {0, 1, 1}, nullptr, out_, {}, false),
                  -1);
    }
    void* none = nullptr;
    EXPECT_EQ(dko_dl_face3D_mesh_fitting(none, points, 1280, 720, 60.f, 0, {0, 1, 1}, nullptr, out_, {}, false), -1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("face_algo_handle->version_V3 == false\n"), std::string::npos) << log;
    EXPECT_NE(log.find("expression_weights->size() == VQFace3D_AppleExpressionCount"), std::string::npos) << log;
    EXPECT_FALSE(out_.vertices);
}

TEST(DkoFace3DV1CreateTest, CreatorsLoadOrFailCleanly) {
    using Create = int (*)(const char*, void*&);
    using Writer = nimbo_test::WrittenBundle (*)(const std::string&, const nimbo_test::BundleWriterOptions&);
    // Default arguments do not carry over to function pointers, so the writers are called below
    // with explicit empty options.
    const std::pair<Create, Writer> rows[] = {
        {dko_dl_face3D_create, nimbo_test::WriteV1Bundle},
        {dko_dl_face3D_create_full_pca, nimbo_test::WriteFullShapeBundle},
        {dko_dl_face3D_create_bolu_pca, nimbo_test::WriteSecondFamilyBundle},
    };
    for (const auto& row : rows) {
        nimbo_test::ScratchDir good, empty;
        Face3DHandle loaded(row.second(good.Path(), {}).path, row.first);
        EXPECT_EQ(loaded.created(), 0);
        EXPECT_NE(loaded.get(), nullptr);
        // An existing but empty directory must give -1 and a null handle, so a failed load leaves
        // nothing to destroy.
        Face3DHandle missing(empty.Path(), row.first);
        EXPECT_EQ(missing.created(), -1);
        EXPECT_EQ(missing.get(), nullptr);
    }
    void* handle = reinterpret_cast<void*>(1);
    EXPECT_EQ(dko_dl_face3D_create(nullptr, handle), -1);
    EXPECT_EQ(handle, nullptr);
}

TEST(DkoFace3DV1CreateTest, SecondFamilyRebuildChecksHandleAndCoefficients) {
    nimbo_test::ScratchDir family_dir, v3_dir;
    Face3DHandle family(nimbo_test::WriteSecondFamilyBundle(family_dir.Path()).path, dko_dl_face3D_create_bolu_pca);
    Face3DHandle v3(nimbo_test::WriteV3Bundle(v3_dir.Path()).path);
    const FaceAlgorithm& fa = family.fitter();
    // The identity vector needs one row for each column of the identity basis, and five rows do
    // not fit this model. The expression matrix stays empty, which the call accepts.
    cv::Mat expression, identity = cv::Mat::zeros(fa.blenshape_id_bolu.cols, 1, CV_32F),
                        wrong = cv::Mat::zeros(5, 1, CV_32F);
    // The single point placed here shows that the refused calls leave the output alone, while the
    // accepted one replaces it.
    std::vector<cv::Point3f> out = {cv::Point3f(1, 2, 3)};
    testing::internal::CaptureStderr();
    EXPECT_EQ(dko_dl_reconsitution_bolu_mesh(v3.get(), expression, identity, out), -1);
    EXPECT_EQ(dko_dl_reconsitution_bolu_mesh(family.get(), expression, wrong, out), -1);
    EXPECT_EQ(dko_dl_reconsitution_bolu_mesh(nullptr, expression, identity, out), -1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.size(), 1u);
    // With all identity coefficients at zero the result is the mean mesh. It has a third as many
    // points as the mean has rows, and the y of point 4 is row 3 * 4 + 1 = 13.
    ASSERT_EQ(dko_dl_reconsitution_bolu_mesh(family.get(), expression, identity, out), 0);
    ASSERT_EQ(out.size(), size_t(fa.mean.rows / 3));
    EXPECT_EQ(out[4].y, fa.mean.at<float>(13));
}

// Eye slots of the V1 blink against the model's own open eyes.
class FaceAlgorithmV1EyeTest : public DkoFace3DV1Test {
protected:
    // The 66 landmarks of the open-eye model projected with an identity
    // similarity; lids of both eyes opened by factor about their midpoints.
    std::vector<cv::Point2f> EyePoints(float factor) {
        FaceAlgorithm& fa = Fitter();
        // The list is cleared because the method runs once per row of the test. It also sets
        // model_, and the test hands both to the blink calculation so that points and model share
        // one pose.
        vertices66_.clear();
        for (int n = 0; n < 68; ++n)
            if (n != 60 && n != 64) vertices66_.push_back(n);
        poseParams2TransformMatrix(BundleHeadPose(0.f, 0.f), model_);
        std::vector<cv::Point2f> p =
            ProjectPerspective(fa.mean_profile, S_, model_, vertices66_, kEyeFocal, cv::Point2f(640, 360));
        // These are landmark numbers of the 68-point layout. They still work as indices into the
        // 66 points because the two left out, 60 and 64, come after them.
        for (const auto& lid : {std::pair<int, int>{43, 47}, {44, 46}, {38, 40}, {37, 41}}) {
            // The midpoint is taken before either lid moves. A factor of 1.5 puts both lids at one
            // and a half times their distance from it, and 0 puts both on it, which closes the
            // eye.
            const cv::Point2f mid = (p[size_t(lid.first)] + p[size_t(lid.second)]) * 0.5f;
            p[size_t(lid.first)] = mid + (p[size_t(lid.first)] - mid) * factor;
            p[size_t(lid.second)] = mid + (p[size_t(lid.second)] - mid) * factor;
        }
        return p;
    }
    static constexpr float kEyeFocal = 1000.f;
    std::vector<int> vertices66_;
    cv::Mat S_ = cv::Mat::eye(3, 3, CV_32F);
    cv::Mat model_;
};

TEST_F(FaceAlgorithmV1EyeTest, BlinkAndWideFollowTheLidRatio) {
    struct Row {
        float factor, blink, wide;
    };
    FaceAlgorithm& fa = Fitter();
    // Zero shape coefficients make the model's eyes those of the mean face, the same ones
    // EyePoints starts from. At factor 1 the lid ratio is therefore exactly 1.
    const std::vector<float> no_shape(size_t(fa.normalised_pca_basis_ROI_profile.cols), 0.f);
    // The blink is 1 minus the lid ratio and the wide value is the ratio minus 1, neither below
    // zero: 1.5 gives wide 0.5, and 0 gives blink 1.
    for (const Row& row : {Row{1.f, 0.f, 0.f}, Row{1.5f, 0.f, 0.5f}, Row{0.f, 1.f, 0.f}}) {
        SCOPED_TRACE(row.factor);
        // Eye shapes the model's open eyes leave out; slot 30 is one the blink
        // does not write.
        std::vector<float> w(52, 0.f);
        // The 0.3 placed in slots 22, 42 and 39 must be overwritten and not added to. Slot 30 must
        // come through unchanged.
        for (int s : {22, 42, 30, 39}) w[size_t(s)] = 0.3f;
        fa.calcEyeBlinkByEuler(EyePoints(row.factor), no_shape, vertices66_, S_, model_, kEyeFocal, 640, 360, w);
        for (int s : {22, 42}) EXPECT_NEAR(w[size_t(s)], row.blink, 1e-3) << s;
        for (int s : {39, 51}) EXPECT_NEAR(w[size_t(s)], row.wide, 1e-3) << s;
        EXPECT_EQ(w[2], 0.f);
        EXPECT_EQ(w[3], 0.f);
        EXPECT_EQ(w[30], 0.3f);
    }
}

TEST_F(FaceAlgorithmV1EyeTest, BlendFaceAddsTheSecondBasisOnlyWithCoefficients) {
    FaceAlgorithm& fa = Fitter();
    cv::Mat mean = fa.mean.clone(), a = fa.normalise_pca_basis.clone(), b = fa.blendshape_basis.clone();
    std::vector<float> ca(size_t(a.cols), 0.f), cb;
    ca[1] = 0.5f;
    // A 2 x 2 matrix cannot match the mean's rows. As long as cb is empty it must not be looked
    // at, so the result has to equal that of the call without a second basis.
    cv::Mat garbage = cv::Mat::ones(2, 2, CV_32F);
    const std::vector<cv::Point3f> first = fa.blendFace(mean, a, garbage, ca, cb);
    EXPECT_EQ(first, fa.blendFace(mean, a, ca));
    // Point 3 starts at row 9, so its x is the mean plus half of basis column 1 in that row. Its
    // y, checked further down, is in row 10.
    EXPECT_FLOAT_EQ(first[3].x, mean.at<float>(9) + 0.5f * a.at<float>(9, 1));
    cb.assign(size_t(b.cols), 0.f);
    cb[19] = 1.f;
    const std::vector<cv::Point3f> both = fa.blendFace(mean, a, b, ca, cb);
    EXPECT_FLOAT_EQ(both[3].y, first[3].y + b.at<float>(10, 19));
    // Now that cb has values the second basis is needed, and its wrong size is reported by an
    // exception.
    EXPECT_THROW(fa.blendFace(mean, a, garbage, ca, cb), std::invalid_argument);
}

}  // namespace

namespace {

TEST(FaceAlgorithmRevertAlignTest, MapsTheAlignedCameraBackToTheImage) {
    FaceAlgorithm fa;
    // The alignment doubles coordinates and shifts them by (10, 20). Taken back, the centre is (30
    // - 10) / 2 = 10 and (50 - 20) / 2 = 15, and the focal length is 800 * 0.5 = 400. Subtracting
    // the image camera's offset gives 10 - 4 = 6 and 15 - 6 = 9.
    const cv::Mat alignment = (cv::Mat_<float>(3, 3) << 2, 0, 10, 0, 2, 20, 0, 0, 1);
    const cv::Mat aligned = (cv::Mat_<float>(3, 3) << 800, 0, 0, 0, 800, 0, 0, 0, 1);
    const cv::Mat image_camera = (cv::Mat_<float>(3, 3) << 1, 0, 4, 0, 1, 6, 0, 0, 1);
    const cv::Mat projection = cv::Mat::eye(3, 4, CV_32F);
    cv::Mat result;
    fa.revertProjMatrixAlign(30.f, 50.f, alignment, aligned, image_camera, projection, result);
    // T has the principal point (30, 50) taken back through the alignment:
    // (10, 15); U keeps only the alignment's scale 0.5; then minus (4, 6).
    const cv::Mat expected = (cv::Mat_<float>(3, 4) << 400, 0, 6, 0, 0, 400, 9, 0, 0, 0, 1, 0);
    EXPECT_LT(cv::norm(result, expected, cv::NORM_INF), 1e-3) << result;
    // The matrix sizes are checked as well: a 2 x 2 alignment is refused with an exception.
    EXPECT_THROW(
        fa.revertProjMatrixAlign(0.f, 0.f, cv::Mat::eye(2, 2, CV_32F), aligned, image_camera, projection, result),
        std::invalid_argument);
}

}  // namespace
