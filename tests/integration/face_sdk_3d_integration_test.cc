// The face SDK with the real 3D face library on a written bundle, behind the
// fake alignment library and a scripted detector: what the host reads in the
// face's 3D record is the fitter's own mesh for the face's landmarks.

#include <gtest/gtest.h>

#include <memory>
#include <opencv2/core.hpp>

#include "3DFaceLib/dko_face3D.h"
#include "sdk/detectors/face_detect_result.h"
#include "sdk/detectors/face_detector_feature.h"
#include "sdk/detectors/face_library_calls.h"
#include "sdk/detectors/jxkrn_face_sdk.h"
#include "support/bundle_writer.h"
#include "support/face3d_handle.h"
#include "support/fake_face_libraries.h"
#include "support/scratch_dir.h"
#include "support/scripted_face_pipeline.h"

namespace {

TEST(FaceSdk3DIntegrationTest, HostSeesTheFittedMesh) {
    nimbo_test::FakeFaceLibraries libs;
    const vqailib::FaceLibraryCalls real = vqailib::DefaultFaceLibraryCalls();
    vqailib::FaceLibraryCalls& calls = vqailib::FaceLibraries();
    // calls refers to the shared table, so these assignments take effect for the SDK created
    // below. Only the 3D entries are switched; the other entries stay as they were after libs was
    // constructed.
    calls.face3d_create = real.face3d_create;
    calls.face3d_destroy = real.face3d_destroy;
    calls.face3d_version = real.face3d_version;
    calls.face3d_reset = real.face3d_reset;
    calls.face3d_config_smooth = real.face3d_config_smooth;
    calls.face3d_mesh_fit = real.face3d_mesh_fit;
    calls.face3d_deep_fit = real.face3d_deep_fit;
    calls.face3d_express_detect = real.face3d_express_detect;

    nimbo_test::ScratchDir scratch;
    nimbo_test::WriteFaceModelRoot(scratch.Path(), "config_dense.ini");
    const nimbo_test::WrittenBundle bundle = nimbo_test::WriteV3Bundle(scratch.File("Obex3DMM.bundle"));
    auto script = std::make_shared<nimbo_test::FaceDetectScript>();
    script->rects = {{260, 160, 120, 150}};
    // Output printed during setup is captured and dropped. The capture ends before the assertion,
    // so a failure message still reaches the log.
    testing::internal::CaptureStdout();
    auto sdk = nimbo_test::MakeScriptedFaceSdk(scratch.Path(), script);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(sdk);
    // The checks read the result of a single ProcessData call, so detection has to finish within
    // that call.
    sdk->GetSDKParam()->sync_detect = true;

    const cv::Mat frame(480, 640, CV_8UC4, cv::Scalar(40, 50, 60, 255));
    vqailib::FaceDetectResult result;
    ASSERT_EQ(sdk->ProcessData(frame, &result, 0), 0);
    ASSERT_EQ(result.faces.size(), 1u);
    const vqailib::FaceDetectorFeature& face = *result.faces[0];
    ASSERT_TRUE(face.face3d);
    EXPECT_EQ(face.face3d->vertex_count, 2459u);

    // The same fit on a fresh handle of the same bundle.
    nimbo_test::Face3DHandle direct(bundle.path);
    ASSERT_EQ(direct.created(), 0);
    std::vector<cv::Point2f> points(83);
    // The landmarks come from the host's result, so both fits start from the same 83 points.
    for (int i = 0; i < 83; ++i) points[i] = cv::Point2f(face.points83[i][0], face.points83[i][1]);
    auto record = std::make_unique<vq_face_shape_3d>();
    // Width comes before height here, 640 then 480, while the cv::Mat above was built with rows
    // first.
    ASSERT_EQ(dko_dl_face3D_mesh_fitting_V3(direct.get(), points, 640, 480, 60.0f, face.trace_id, *record,
                                            VQFace3DExpressionLevelNormal, 1, {}, false),
              0);
    for (int v = 0; v < 2459; ++v) {
        // The host's vertices are one flat array with three floats per vertex: vertex 2,
        // coordinate 1 is element 7. The comparison is exact, since both meshes come from the same
        // library and the same input.
        for (int k = 0; k < 3; ++k) ASSERT_EQ(face.face3d->vertices[3 * v + k], record->mesh[v][k]) << v;
    }
    // The host's pitch has the opposite sign to the fitter's first pose value.
    EXPECT_FLOAT_EQ(face.pitch, -record->pose[0]);
}

}  // namespace
