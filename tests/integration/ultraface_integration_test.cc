// A public face detector nobody here wrote, read from its ncnn form and run on
// the portable CPU device, must give what OpenCV's own network reader gives on
// the Caffe form of the same network, and the same faces.
#ifdef NIMBO_HAVE_OPENCV_DNN

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "face_detect/ultraface.h"
#include "ultraface_reference.h"

namespace {

struct Variant {
    const char* ncnn;   // stem of the .param/.bin pair
    const char* caffe;  // stem of the .prototxt/.caffemodel pair
};

class UltraFaceTest : public ::testing::TestWithParam<Variant> {};

TEST_P(UltraFaceTest, MatchesOpenCVOnTheCaffeForm) {
    namespace ref = ultraface_reference;
    const std::string param = ref::Path(std::string(GetParam().ncnn) + ".param");
    const std::string bin = ref::Path(std::string(GetParam().ncnn) + ".bin");
    const cv::Mat image = ref::Photo();
    if (param.empty() || bin.empty() || ref::Path(std::string(GetParam().caffe) + ".caffemodel").empty() ||
        image.empty())
        GTEST_SKIP() << "ultraface data absent: set NIMBO_TEST_DATA_DIR to the folder holding ultraface/";
    ASSERT_TRUE(image.isContinuous());

    ultraface::Net net;
    ASSERT_EQ(net.LoadFiles(param, bin, krni::DEVICE_NAIVE), krni::KRN_OK);
    std::vector<float> scores, boxes;
    const krni::Status status = net.Run(image.data, &scores, &boxes);
    ASSERT_EQ(status, krni::KRN_OK) << status.description();

    const ref::Outputs expected = ref::RunOpenCV(GetParam().caffe, image);
    ASSERT_EQ(scores.size(), expected.scores.size());
    ASSERT_EQ(boxes.size(), expected.boxes.size());

    const float score_diff = ref::LargestDifference(scores, expected.scores);
    const float box_diff = ref::LargestDifference(boxes, expected.boxes);
    std::printf("%s: largest difference to OpenCV: scores %g, boxes %g\n", GetParam().ncnn, score_diff, box_diff);
    EXPECT_LE(score_diff, 1e-4f);
    EXPECT_LE(box_diff, 1e-4f);

    const std::vector<ultraface::Face> faces = ultraface::DecodeFaces(scores, boxes);
    std::printf("%s: %zu faces on test.jpg\n", GetParam().ncnn, faces.size());
    EXPECT_FALSE(faces.empty());
    EXPECT_EQ(faces.size(), ultraface::DecodeFaces(expected.scores, expected.boxes).size());
}

INSTANTIATE_TEST_SUITE_P(Variants, UltraFaceTest,
                         ::testing::Values(Variant{"RFB-320", "RFB-320"}, Variant{"slim_320", "slim-320"}),
                         [](const ::testing::TestParamInfo<Variant>& info) {
                             return info.index == 0 ? std::string("RFB320") : std::string("Slim320");
                         });

// Short outputs are no faces, not an overread.
TEST(UltraFaceDecodeTest, ShortOutputsGiveNoFaces) {
    EXPECT_TRUE(ultraface::DecodeFaces({}, {}).empty());
    EXPECT_TRUE(ultraface::DecodeFaces(std::vector<float>(2 * ultraface::kPriors - 1, 1.f),
                                       std::vector<float>(4 * ultraface::kPriors)).empty());
}

}  // namespace

#endif  // NIMBO_HAVE_OPENCV_DNN
