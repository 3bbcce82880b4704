#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "3DFaceLib/FaceAlgorithm.h"
#include "3DFaceLib/dko_face3D.h"
#include "support/bundle_writer.h"
#include "support/face3d_landmarks.h"
#include "support/scratch_dir.h"

namespace {

using nimbo_test::Face3DCamera;
using nimbo_test::ProjectBundleLandmarks;

class DkoFace3DTest : public ::testing::Test {
protected:
    void SetUp() override {
        bundle_ = nimbo_test::WriteV3Bundle(dir_.Path());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int created = dko_dl_face3D_create_V3(bundle_.path.c_str(), handle_);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(created, 0);
        ASSERT_NE(handle_, nullptr);
    }
    void TearDown() override { dko_dl_face3D_destroy(handle_); }

    FaceAlgorithm& Fitter() { return *static_cast<FaceAlgorithm*>(handle_); }

    int Fit(const std::vector<cv::Point2f>& points, int level, int mesh_type,
            const std::vector<std::pair<int, float>>& overrides = {}, bool postprocess = false, int face_id = 0) {
        return dko_dl_face3D_mesh_fitting_V3(handle_, points, camera_.width, camera_.height, camera_.fov, face_id,
                                             *out_, VQFace3DExpressionLevel(level), mesh_type, overrides,
                                             postprocess);
    }

    nimbo_test::ScratchDir dir_;
    nimbo_test::WrittenBundle bundle_;
    void* handle_ = nullptr;
    Face3DCamera camera_;
    std::unique_ptr<vq_face_shape_3d> out_ = std::make_unique<vq_face_shape_3d>();
};

TEST_F(DkoFace3DTest, Explore) {
    for (float yaw : {0.f, 15.f, 28.f}) {
        dko_dl_face3d_reset_face(handle_);
        const auto pts = ProjectBundleLandmarks({5.f, yaw, 0.f, 10.f, -5.f, 500.f}, camera_);
        ASSERT_EQ(Fit(pts, 1, 1), 0);
        printf("yaw %g: pose %g %g %g %g %g %g conf %g err %g\n", yaw, out_->pose[0], out_->pose[1], out_->pose[2],
               out_->pose[3], out_->pose[4], out_->pose[5], out_->fit_confidence, out_->landmark_error);
        for (int k = 0; k < 46; ++k) printf("%.3f ", out_->expression_weights[k]);
        printf("\n");
    }
}

}  // namespace
