// A public face detector nobody here wrote, read from its ncnn form and run on
// the portable CPU device and on the packed ARM-style device, must give what OpenCV's own network reader gives on
// the Caffe form of the same network, and the same faces.
#ifdef NIMBO_HAVE_OPENCV_DNN

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <opencv2/dnn.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "face_detect/ultraface.h"
#include "krn/device/arm/acc/compute/gemm_float_n4_variant.h"
#include "support/test_data.h"

namespace {

struct Variant {
    const char* ncnn;   // stem of the .param/.bin pair
    const char* caffe;  // stem of the .prototxt/.caffemodel pair
};

// Where the network runs: device and requested precision.
struct Placement {
    krni::DeviceType device;
    krni::Precision precision;
    bool portable_kernels;  // the packed device's wider kernel variants switched off
    const char* name;
};

// Keeps the portable kernels forced for one test.
struct PortableKernelsForced {
    PortableKernelsForced() { krni::ForceGemmN4Variant(krni::GemmN4Variant::kPortable); }
    ~PortableKernelsForced() { krni::ResetGemmN4Variant(); }
};

class UltraFaceTest : public ::testing::TestWithParam<std::tuple<Variant, Placement>> {};

std::vector<float> Flat(const cv::Mat& m) {
    const float* p = m.ptr<float>();
    return std::vector<float>(p, p + m.total());
}

float LargestDifference(const std::vector<float>& a, const std::vector<float>& b) {
    float largest = 0.f;
    for (size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::fabs(a[i] - b[i]));
    return largest;
}

TEST_P(UltraFaceTest, MatchesOpenCVOnTheCaffeForm) {
    const Variant variant = std::get<0>(GetParam());
    const Placement placement = std::get<1>(GetParam());
    const std::string dir = "ultraface/";
    const std::string param = nimbo_test::DataPath(dir + variant.ncnn + ".param");
    const std::string bin = nimbo_test::DataPath(dir + variant.ncnn + ".bin");
    const std::string proto = nimbo_test::DataPath(dir + variant.caffe + ".prototxt");
    const std::string caffemodel = nimbo_test::DataPath(dir + variant.caffe + ".caffemodel");
    const std::string photo = nimbo_test::DataPath(dir + "test.jpg");
    if (param.empty() || bin.empty() || proto.empty() || caffemodel.empty() || photo.empty())
        GTEST_SKIP() << "ultraface data absent: set NIMBO_TEST_DATA_DIR to the folder holding ultraface/";

    cv::Mat image;
    cv::resize(cv::imread(photo), image, cv::Size(ultraface::kWidth, ultraface::kHeight));
    ASSERT_TRUE(image.isContinuous());

    std::unique_ptr<PortableKernelsForced> forced;
    if (placement.portable_kernels) forced.reset(new PortableKernelsForced);
    ultraface::Net net;
    const krni::Status loaded = net.LoadFiles(param, bin, placement.device, placement.precision);
    ASSERT_EQ(loaded, krni::KRN_OK) << loaded.description();
    std::vector<float> scores, boxes;
    const krni::Status status = net.Run(image.data, &scores, &boxes);
    ASSERT_EQ(status, krni::KRN_OK) << status.description();

    // (pixel - 127) / 128 in RGB order, the engine's conversion done by hand.
    cv::dnn::Net reference = cv::dnn::readNetFromCaffe(proto, caffemodel);
    reference.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    cv::setNumThreads(1);
    reference.setInput(cv::dnn::blobFromImage(image, 1 / 128.0, cv::Size(), cv::Scalar(127, 127, 127), true));
    std::vector<cv::Mat> outs;
    reference.forward(outs, std::vector<cv::String>{"scores", "boxes"});
    const std::vector<float> expected_scores = Flat(outs[0]), expected_boxes = Flat(outs[1]);
    ASSERT_EQ(scores.size(), expected_scores.size());
    ASSERT_EQ(boxes.size(), expected_boxes.size());

    const float score_diff = LargestDifference(scores, expected_scores);
    const float box_diff = LargestDifference(boxes, expected_boxes);
    std::printf("%s on %s: largest difference to OpenCV: scores %g, boxes %g\n", variant.ncnn, placement.name,
                score_diff, box_diff);
    EXPECT_LE(score_diff, 1e-4f);
    EXPECT_LE(box_diff, 1e-4f);

    const std::vector<ultraface::Face> faces = ultraface::DecodeFaces(scores, boxes);
    std::printf("%s: %zu faces on test.jpg\n", variant.ncnn, faces.size());
    EXPECT_FALSE(faces.empty());
    EXPECT_EQ(faces.size(), ultraface::DecodeFaces(expected_scores, expected_boxes).size());
}

INSTANTIATE_TEST_SUITE_P(
    Variants, UltraFaceTest,
    ::testing::Combine(::testing::Values(Variant{"RFB-320", "RFB-320"}, Variant{"slim_320", "slim-320"}),
                       ::testing::Values(Placement{krni::DEVICE_NAIVE, krni::PRECISION_AUTO, false, "Cpu"},
                                         Placement{krni::DEVICE_ARM, krni::PRECISION_HIGH, false, "ArmHigh"},
                                         Placement{krni::DEVICE_ARM, krni::PRECISION_AUTO, false, "ArmAuto"},
                                         Placement{krni::DEVICE_ARM, krni::PRECISION_HIGH, true, "ArmPortable"})),
    [](const ::testing::TestParamInfo<std::tuple<Variant, Placement>>& info) {
        const std::string variant = std::get<0>(info.param).ncnn[0] == 'R' ? "RFB320" : "Slim320";
        return variant + "_" + std::get<1>(info.param).name;
    });

// Short outputs are no faces, not an overread.
TEST(UltraFaceDecodeTest, ShortOutputsGiveNoFaces) {
    EXPECT_TRUE(ultraface::DecodeFaces({}, {}).empty());
    EXPECT_TRUE(ultraface::DecodeFaces(std::vector<float>(2 * ultraface::kPriors - 1, 1.f),
                                       std::vector<float>(4 * ultraface::kPriors)).empty());
}

}  // namespace

#endif  // NIMBO_HAVE_OPENCV_DNN
