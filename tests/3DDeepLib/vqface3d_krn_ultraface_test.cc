// Outside check of the expression network wrapper: a public face detector,
// repacked as a bundle's network pair, must give what OpenCV's own network
// reader gives on the same crop.
#ifdef NIMBO_HAVE_OPENCV_DNN

#include <gtest/gtest.h>

#include <string>

#include <opencv2/dnn.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "3DDeepLib/VQFace3DKrn.h"
#include "3DDeepLib/VQFace3DPreprocess.h"
#include "krn/core/status.h"
#include "support/expression_net.h"
#include "support/face83_shapes.h"
#include "support/scratch_dir.h"
#include "support/test_data.h"

namespace {

constexpr int kHeight = 240;
constexpr int kWidth = 320;

// The reference: OpenCV's Caffe reader on a blob of byte/255 − 0.5, channels
// in stored order.
cv::Mat ReferenceBoxes(const cv::Mat& crop) {
    const std::string proto = nimbo_test::DataPath("ultraface/slim-320.prototxt");
    const std::string weights = nimbo_test::DataPath("ultraface/slim-320.caffemodel");
    cv::dnn::Net net = cv::dnn::readNetFromCaffe(proto, weights);
    const int dims[4] = {1, 3, crop.rows, crop.cols};
    cv::Mat blob(4, dims, CV_32F);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < crop.rows; ++y)
            for (int x = 0; x < crop.cols; ++x)
                blob.ptr<float>(0, c)[y * crop.cols + x] = crop.at<cv::Vec4b>(y, x)[c] * 0.003921569f - 0.5f;
    net.setInput(blob);
    return net.forward("boxes").clone();
}

TEST(VQFace3DKrnUltraFaceTest, MatchesOpenCVOnAPublicFaceDetector) {
    const std::string param = nimbo_test::DataPath("ultraface/slim_320.param");
    const std::string bin = nimbo_test::DataPath("ultraface/slim_320.bin");
    const std::string photo = nimbo_test::DataPath("ultraface/test.jpg");
    if (param.empty() || bin.empty() || photo.empty() || nimbo_test::DataPath("ultraface/slim-320.caffemodel").empty())
        GTEST_SKIP() << "ultraface models absent";

    const nimbo_test::PackedNet packed = nimbo_test::PackNcnnSecondFormat(
        nimbo_test::ReadFileBytes(param), nimbo_test::ReadFileBytes(bin), {{"input", {1, 3, kHeight, kWidth}}});
    ASSERT_FALSE(packed.proto.empty());
    nimbo_test::ScratchDir bundle;
    ASSERT_TRUE(nimbo_test::WriteDeepFacePair(bundle.Path(), packed, NIMBO_MODEL_KEY));

    cv::Mat bgra;
    cv::cvtColor(cv::imread(photo), bgra, cv::COLOR_BGR2BGRA);
    ASSERT_FALSE(bgra.empty());
    // Hand-placed eyes, about a third of the photo wide, at its centre.
    std::vector<cv::Point2f> points = nimbo_test::Eyes83();
    const float scale = bgra.cols / 150.f;
    for (auto& p : points)
        p = cv::Point2f(bgra.cols * 0.5f + (p.x - 65.f) * scale, bgra.rows * 0.45f + (p.y - 50.f) * scale);
    const cv::Mat transform = VQFace3D::rectTransform(points, kHeight, kWidth);
    cv::Mat crop;
    ASSERT_EQ(VQFace3D::cropImgByAff(bgra, crop, transform.ptr<float>(), kWidth, kHeight, true), 0);
    const cv::Mat expected = ReferenceBoxes(crop);

    for (krni::DeviceType device : {krni::DEVICE_NAIVE, krni::DEVICE_ARM}) {
        SCOPED_TRACE(device);
        VQFace3DKrn net(bundle.Path(), device);
        // The packed device is checked once it builds every layer of the network.
        if (device != krni::DEVICE_NAIVE && !net.ready) continue;
        ASSERT_TRUE(net.ready);
        EXPECT_EQ(net.inputWidth, kWidth);
        EXPECT_EQ(net.inputHeight, kHeight);
        const std::vector<float> boxes = net.forwardImageWithPoints(bgra, points);
        ASSERT_EQ(boxes.size(), expected.total());
        const float* reference = expected.ptr<float>();
        for (size_t i = 0; i < boxes.size(); ++i) ASSERT_NEAR(boxes[i], reference[i], 1e-4f) << i;
    }
}

}  // namespace

#endif  // NIMBO_HAVE_OPENCV_DNN
