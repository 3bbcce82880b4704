/*
 * Runs the public face detector from setup to result objects on fake libraries and a script that
 * supplies one face rectangle. Setup needs a root directory; without it a readable frame yields an
 * empty list, while input that cannot be read yields no list and fills the error when one is
 * wanted. A returned face answers from the record it holds, so its point getters give null or zero
 * until a record is set.
 */
#include "sdk/api/vqai_face_detector.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>

#include "platform/foundation/ns_error.h"
#include "platform/uikit/ui_image.h"
#include "sdk/api/vqai_face_detect_result.h"
#include "sdk/detectors/face_detector_feature.h"
#include "sdk/detectors/jxkrn_face_sdk.h"
#include "support/fake_face_libraries.h"
#include "support/scratch_dir.h"
#include "support/scripted_face_pipeline.h"

namespace {

// A public face detector on fake libraries and a scripted pipeline.
struct PublicFaceDetectorFixture {
    // Members are destroyed in reverse order, so the detector goes first and the fake libraries
    // and model directory outlive it.
    nimbo_test::FakeFaceLibraries libs;
    nimbo_test::ScratchDir scratch;
    std::shared_ptr<nimbo_test::FaceDetectScript> script = std::make_shared<nimbo_test::FaceDetectScript>();
    std::unique_ptr<VQAIFaceDetector> detector;

    PublicFaceDetectorFixture() {
        script->rects = {{100, 100, 80, 80}};
        nimbo_test::WriteFaceModelRoot(scratch.Path(), "config_dense.ini");
        auto sdk = std::make_unique<vqailib::JXKRNFaceSDK>(nullptr);
        // The script has to be attached before the SDK is moved into the detector, as sdk is null
        // afterwards.
        nimbo_test::UseScriptedFacePipeline(sdk.get(), script);
        detector = std::make_unique<VQAIFaceDetector>(std::move(sdk));
    }
};

TEST(VQAIFaceDetectorTest, SetupKeys) {
    PublicFaceDetectorFixture fx;
    // Stage names do not replace the root directory, so this setup is refused.
    EXPECT_EQ(fx.detector->setupWithParams({{"detector", "d"}, {"alignment", "a"}}), -20);
    EXPECT_EQ(fx.detector->setupWithParams({{"detector", "d"}}), -20);
    EXPECT_EQ(fx.detector->setupWithParams(nlohmann::json::array()), -20);
    EXPECT_EQ(fx.detector->setupWithParams({{"root", 5}}), -20);  // not a string
    // The four refused setups stopped before creating any aligner.
    EXPECT_TRUE(fx.libs.created_align.empty());
    EXPECT_EQ(fx.detector->setupWithParams({{"root", fx.scratch.Path()}}), 0);
    EXPECT_EQ(fx.detector->getSDKSettingParams()->max_detect_interval, 1);
}

TEST(VQAIFaceDetectorTest, ErrorsAndEmptyResults) {
    PublicFaceDetectorFixture fx;
    std::shared_ptr<NSError> error;
    // Not set up: a valid frame gives no face, not an error.
    const cv::Mat frame(480, 640, CV_8UC4, cv::Scalar(50, 60, 70, 255));
    auto faces = fx.detector->trackMat(&frame, &error);
    // An engaged but empty optional means no face was found; a disengaged one means the call
    // failed.
    ASSERT_TRUE(faces.has_value());
    EXPECT_TRUE(faces->empty());
    EXPECT_FALSE(error);

    const cv::Mat empty;
    // Code 1 is a null image, 2 an empty matrix and 3 a frame that could not be processed, here
    // one with two channels. The same error pointer is reused, and a later failure replaces its
    // content.
    EXPECT_FALSE(fx.detector->trackMat(&empty, &error).has_value());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "VQNullParamsOrSetupFailed");
    EXPECT_EQ(error->code(), 2);
    EXPECT_FALSE(fx.detector->trackVideoImage(nullptr, &error).has_value());
    EXPECT_EQ(error->code(), 1);
    const cv::Mat two(48, 64, CV_8UC2, cv::Scalar::all(1));
    EXPECT_FALSE(fx.detector->trackMat(&two, &error).has_value());
    EXPECT_EQ(error->domain(), "VQDetectorForwardFailed");
    EXPECT_EQ(error->code(), 3);
    EXPECT_FALSE(fx.detector->trackMat(&two, nullptr).has_value());  // no error object wanted
}

TEST(VQAIFaceDetectorTest, FacesOfAFrame) {
    PublicFaceDetectorFixture fx;
    ASSERT_EQ(fx.detector->setupWithParams({{"root", fx.scratch.Path()}}), 0);
    // Set before the first frame, whose own call must already return the face.
    fx.detector->getSDKSettingParams()->sync_detect = true;
    const UIImage image(cv::Mat(480, 640, CV_8UC4, cv::Scalar(120, 80, 40, 255)));
    std::shared_ptr<NSError> error;
    auto faces = fx.detector->trackVideoImage(&image, &error);
    ASSERT_TRUE(faces.has_value());
    ASSERT_EQ(faces->size(), 1u);
    const VQAIFaceDetectResult& face = *(*faces)[0];
    EXPECT_TRUE(face.isValid());
    EXPECT_EQ(face.trace_id(), 1);
    EXPECT_EQ(face.bounds().width, 80);
    EXPECT_DOUBLE_EQ(face.frame().size.width, 80.0);
    EXPECT_FLOAT_EQ(face.pitch(), -10.0f);
    EXPECT_EQ(face.getFeatureCount(true), 94u);
    EXPECT_EQ(face.getFeatureCount(false), 83u);
    // The flag defaults to false, which selects the 83-point set.
    EXPECT_EQ(face.getFeatureCount(), 83u);
    EXPECT_EQ(face.getFeature256Count(), 256u);
    EXPECT_NE(face.getFace3DMMResult(), nullptr);
    EXPECT_NE(face.getFace3DFeature(), nullptr);
    fx.detector->cleanupCacheDetectResult();
    // Cleaning the cache reaches the fake library exactly once.
    EXPECT_EQ(fx.libs.reset_calls, 1);
}

TEST(VQAIFaceDetectorTest, ResultWithoutRecord) {
    VQAIFaceDetectResult face;
    EXPECT_FALSE(face.isValid());
    EXPECT_EQ(face.getFeatures(), nullptr);
    EXPECT_EQ(face.getFeatures(true), nullptr);
    EXPECT_EQ(face.getFeatureVisibility(false), nullptr);
    EXPECT_EQ(face.getFeature256(), nullptr);
    EXPECT_EQ(face.getFace3DMMResult(), nullptr);
    EXPECT_EQ(face.getFeatureCount(true), 0u);
    EXPECT_EQ(face.getFeature256Count(), 0u);

    auto record = std::make_shared<vqailib::FaceDetectorFeature>(7, 640, 480);
    record->face_rect = {1, 2, 3, 4};
    face.updateFaceFeature(record);
    EXPECT_EQ(face.trace_id(), 7);
    EXPECT_EQ(face.getFeature256Count(), 0u);  // no dense set in the record
    // Comparing the pointers shows that the record is shared, not copied.
    EXPECT_EQ(face.getFaceFeature(), record);
    // Null drops the record and also resets the id and bounds taken from it.
    face.updateFaceFeature(nullptr);
    EXPECT_FALSE(face.isValid());
    EXPECT_EQ(face.trace_id(), -1);
    EXPECT_EQ(face.bounds().width, 0);
}

}  // namespace
