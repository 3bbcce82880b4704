// The face SDK on its real face alignment and 3D face libraries, through the
// public face detector: the public light-weight face detector finds the
// faces of a real photo, the alignment library places landmarks from its
// fixture networks, and the 3D face library fits the written bundle. What the
// host receives must be usable: landmarks inside the frame, a finite pose
// and 52 finite expression weights, and the same faces tracked on the next
// frame.
#ifdef NIMBO_HAVE_OPENCV_DNN

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <set>

#include "platform/foundation/ns_error.h"
#include "sdk/api/vqai_face_detect_result.h"
#include "sdk/api/vqai_face_detector.h"
#include "sdk/detectors/face_3d_records.h"
#include "sdk/detectors/face_library_calls.h"
#include "sdk/detectors/jxkrn_face_sdk.h"
#include "support/alignment_model_dir.h"
#include "support/bundle_writer.h"
#include "support/scratch_dir.h"
#include "support/scripted_face_pipeline.h"
#include "support/test_data.h"
#include "ultraface_face_pipeline.h"

namespace {

// The real libraries' entry points for the test's lifetime, whatever an
// earlier test left installed.
struct RealFaceLibraries {
    // The current table is copied into saved in the initialiser, before the body overwrites it;
    // the other way round, the destructor would put back the wrong entries.
    RealFaceLibraries() : saved(vqailib::FaceLibraries()) {
        vqailib::FaceLibraries() = vqailib::DefaultFaceLibraryCalls();
    }
    ~RealFaceLibraries() { vqailib::FaceLibraries() = saved; }
    vqailib::FaceLibraryCalls saved;
};

bool InsideFrame(const VQAIBaseDetectResult::FeaturePoint* points, uint64_t count, const cv::Mat& frame) {
    for (uint64_t i = 0; i < count; ++i) {
        const float x = points[i][0], y = points[i][1];
        if (!std::isfinite(x) || !std::isfinite(y) || x < 0.f || y < 0.f || x >= float(frame.cols) ||
            y >= float(frame.rows))
            return false;
    }
    return true;
}

TEST(FaceSdkRealLibrariesTest, HostGetsUsableFacesAndTracksThem) {
    // DataPath's result is tested for emptiness, and a missing photo or network file skips the
    // test instead of failing it.
    const std::string photo = nimbo_test::DataPath("ultraface/test.jpg");
    if (photo.empty() || nimbo_test::DataPath("ultraface/RFB-320.param").empty() ||
        nimbo_test::DataPath("ultraface/RFB-320.bin").empty())
        GTEST_SKIP() << "ultraface data absent: set NIMBO_TEST_DATA_DIR to the folder holding ultraface/";
    const cv::Mat frame = cv::imread(photo);
    ASSERT_FALSE(frame.empty());

    // Declared before the detector because locals are destroyed in reverse order: the detector,
    // with the SDK it owns, goes away while the real entry points are still installed.
    RealFaceLibraries real;
    nimbo_test::ScratchDir scratch;
    const std::string root = nimbo_test::WriteFaceModelRoot(scratch.Path(), "");
    // The networks and the bundle must be in place under root before setupWithParams is given that
    // folder.
    ASSERT_TRUE(nimbo_test::WriteAlignmentModelDir(root + "/face-alignment-v390",
                                                   nimbo_test::FaceAlignmentModelDir(true),
                                                   nimbo_test::BuiltInAlignmentKey(), "config_dense.ini"));
    nimbo_test::WriteV3Bundle(root + "/Obex3DMM.bundle");

    auto sdk = std::make_unique<vqailib::JXKRNFaceSDK>(nullptr);
    // The pipeline is installed through the raw pointer while sdk still owns the object; after the
    // move below, sdk is null.
    ultraface_pipeline::UseUltraFacePipeline(sdk.get());
    VQAIFaceDetector detector(std::move(sdk));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int setup = detector.setupWithParams({{"root", root}});
    // Both captures end before the assertion on setup, so its failure message is not swallowed.
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(setup, 0);
    // Each pass checks the faces returned by its own trackMat call, so detection must not lag
    // behind the frame.
    detector.getSDKSettingParams()->sync_detect = true;

    std::set<int> first_ids;
    // The same photo is passed twice, so nothing moves between the frames and any change of trace
    // ids comes from the tracking.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(testing::Message() << "frame " << pass);
        std::shared_ptr<NSError> error;
        const VQAIFaceDetector::Results faces = detector.trackMat(&frame, &error);
        // The result is optional and is dereferenced below, so an absent value has to end the test
        // here.
        ASSERT_TRUE(faces.has_value());
        ASSERT_FALSE(error);
        ASSERT_FALSE(faces->empty());
        std::set<int> ids;
        for (const std::shared_ptr<VQAIFaceDetectResult>& face : *faces) {
            SCOPED_TRACE(testing::Message() << "trace id " << face->trace_id());
            ASSERT_TRUE(face->isValid());
            // insert reports false for an id already in the set, so two faces sharing a trace id
            // in one frame fail.
            EXPECT_TRUE(ids.insert(face->trace_id()).second);
            // Asserted rather than expected, because the next line reads 94 points through a bare
            // pointer.
            ASSERT_EQ(face->getFeatureCount(true), 94u);
            EXPECT_TRUE(InsideFrame(face->getFeatures(true), 94, frame));
            EXPECT_TRUE(InsideFrame(face->getFeatures(), face->getFeatureCount(), frame));
            ASSERT_EQ(face->getFeature256Count(), 256u);
            EXPECT_TRUE(InsideFrame(face->getFeature256(), 256, frame));
            EXPECT_TRUE(std::isfinite(face->pitch()) && std::isfinite(face->yaw()) && std::isfinite(face->roll()));

            const VQAIFace3DResult* fit = face->getFace3DMMResult();
            // A face may come without a fit as a null pointer, which must stop the test before the
            // fields are read.
            ASSERT_NE(fit, nullptr);
            ASSERT_EQ(fit->blendshape_count, 52u);
            for (float w : fit->blendshape_weights) EXPECT_TRUE(std::isfinite(w));
            ASSERT_EQ(fit->vertex_count, 2459u);
            // Walks the matrix as sixteen consecutive floats from its first element, stopping at
            // the address just past the last.
            for (const float* m = &fit->model_matrix[0][0]; m != &fit->model_matrix[0][0] + 16; ++m)
                EXPECT_TRUE(std::isfinite(*m));
        }
        std::printf("frame %d: %zu faces, the first at pitch %g, yaw %g, roll %g\n", pass, faces->size(),
                    double(faces->front()->pitch()), double(faces->front()->yaw()), double(faces->front()->roll()));
        if (pass == 0) first_ids = ids;
        // On the first pass this compares the set with its own copy and holds trivially. The
        // second pass does the real check: if the first frame gave ids 1 and 2, the second must
        // give exactly 1 and 2, with no face lost, added or renumbered.
        EXPECT_EQ(ids, first_ids);
    }
}

}  // namespace

#endif  // NIMBO_HAVE_OPENCV_DNN
