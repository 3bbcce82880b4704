// The face SDK end to end on real photos: its detector pipeline runs the
// public light-weight face detector through the engine (verification always
// says "face"), and the faces the alignment library is asked about are the
// detector's boxes, largest first, as OpenCV's own reader of the Caffe form
// finds them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "sdk/detectors/face_detect_result.h"
#include "sdk/detectors/jxkrn_face_sdk.h"
#include "support/fake_face_libraries.h"
#include "support/scratch_dir.h"
#include "support/scripted_face_pipeline.h"
#include "ultraface_face_pipeline.h"
#include "ultraface_reference.h"

namespace {

// Boxes of the 320 x 240 network scaled to a frame of cols x rows, as the
// pipeline takes them: truncated, largest first.
std::vector<jx_rect_t> UltraFaceFrameRects(const std::vector<ultraface::Face>& faces, int cols, int rows) {
    std::vector<jx_rect_t> rects;
    const float sx = static_cast<float>(cols) / ultraface::kWidth;
    const float sy = static_cast<float>(rows) / ultraface::kHeight;
    for (const ultraface::Face& f : faces) {
        rects.push_back(jx_rect_t{static_cast<int>(f.x * sx), static_cast<int>(f.y * sy), static_cast<int>(f.w * sx),
                                  static_cast<int>(f.h * sy)});
    }
    std::stable_sort(rects.begin(), rects.end(), [](const jx_rect_t& a, const jx_rect_t& b) {
        return int64_t{a.width} * a.height > int64_t{b.width} * b.height;
    });
    return rects;
}

TEST(FaceSdkUltraFaceTest, AlignmentGetsTheDetectorBoxes) {
    namespace ref = ultraface_reference;
    if (ref::Path("RFB-320.param").empty() || ref::Path("RFB-320.caffemodel").empty() || ref::Path("1.jpg").empty())
        GTEST_SKIP() << "ultraface data absent: set NIMBO_TEST_DATA_DIR to the folder holding ultraface/";
    for (const char* photo : {"test.jpg", "1.jpg"}) {
        SCOPED_TRACE(photo);
        const cv::Mat bgr = cv::imread(ref::Path(photo));
        ASSERT_FALSE(bgr.empty());
        ASSERT_LE(std::max(bgr.cols, bgr.rows), 2048);  // no size cap in between

        nimbo_test::FakeFaceLibraries libs;
        nimbo_test::ScratchDir scratch;
        nimbo_test::WriteFaceModelRoot(scratch.Path(), "config_dense.ini");
        vqailib::JXKRNFaceSDK sdk(nullptr);
        ultraface_pipeline::UseUltraFacePipeline(&sdk);
        vqailib::SDKModelConfig config;
        config.map["root-path"] = scratch.Path();
        ASSERT_EQ(sdk.SetupWithModel(config), 0);
        sdk.GetSDKParam()->sync_detect = true;
        sdk.GetSDKParam()->enable_3d = 0;
        vqailib::FaceDetectResult result;
        ASSERT_EQ(sdk.ProcessData(bgr, &result, 0), 0);

        cv::Mat small;
        cv::resize(bgr, small, cv::Size(ultraface::kWidth, ultraface::kHeight));
        const ref::Outputs expected = ref::RunOpenCV("RFB-320", small);
        const std::vector<jx_rect_t> want =
            UltraFaceFrameRects(ultraface::DecodeFaces(expected.scores, expected.boxes), bgr.cols, bgr.rows);
        ASSERT_FALSE(want.empty());
        const size_t aligned = std::min<size_t>(want.size(), 5);
        ASSERT_EQ(libs.rects_seen.size(), aligned);
        for (size_t i = 0; i < aligned; ++i) {
            SCOPED_TRACE(i);
            EXPECT_LE(std::abs(libs.rects_seen[i].x - want[i].x), 1);
            EXPECT_LE(std::abs(libs.rects_seen[i].y - want[i].y), 1);
            EXPECT_LE(std::abs(libs.rects_seen[i].width - want[i].width), 1);
            EXPECT_LE(std::abs(libs.rects_seen[i].height - want[i].height), 1);
        }
    }
}

}  // namespace
