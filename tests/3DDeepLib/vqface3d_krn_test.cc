/*
 * Drives the expression network wrapper from bundle files to output weights. It starts with how a
 * file name resolves to plain bytes or to a .kzt sibling, then builds the wrapper from a scratch
 * directory with no files, with a tiny network, and with files under .kzt names. The tiny network
 * has a closed-form output, so a forward pass can be checked by arithmetic. The landmark entry
 * point is then checked against the aligned one on a crop prepared by hand.
 */
#include "3DDeepLib/VQFace3DKrn.h"

#include <gtest/gtest.h>

#include <fstream>

#include "3DDeepLib/VQFace3DPreprocess.h"
#include "support/expression_net.h"
#include "support/face83_shapes.h"
#include "support/own_model.h"
#include "support/scratch_dir.h"

namespace {

using nimbo_test::Eyes83;
using nimbo_test::ScratchDir;

constexpr float kByteScale = 0.003921569f;

TEST(VQFace3DModelDataTest, ReadsTheFileOrItsEncipheredName) {
    ScratchDir dir;
    bool flag = false;
    // The explicit length keeps the zero byte; a plain literal would end at "a" and hide a reader
    // that stops there.
    dir.Write("w.corvmodel.kzt", std::string("a\0b", 3));
    EXPECT_EQ(VQFace3D::GetModelData(dir.File("w.corvmodel"), true, flag), std::string("a\0b", 3));
    EXPECT_TRUE(flag);
    // Assigning inside the call resets the flag and still passes it by reference, since an
    // assignment yields the variable itself.
    EXPECT_EQ(VQFace3D::GetModelData(dir.File("w.corvmodel"), false, flag = false), "");

    dir.Write("p.corvproto.kzt", "text");
    dir.Write("p.corvproto.kzt.kzt", "never read");
    // This name already ends in .kzt, so it is read as it stands, and the flag is set although no
    // suffix was added.
    EXPECT_EQ(VQFace3D::GetModelData(dir.File("p.corvproto.kzt"), true, flag = false), "text");
    EXPECT_TRUE(flag);
    dir.Write("plain", "bytes");
    // The flag starts true here, so the call has to clear it.
    EXPECT_EQ(VQFace3D::GetModelData(dir.File("plain"), true, flag = true), "bytes");
    EXPECT_FALSE(flag);

    dir.Write("empty", "");
    EXPECT_EQ(VQFace3D::GetModelData(dir.File("empty"), true, flag = false), "");
    EXPECT_FALSE(flag);
    EXPECT_EQ(VQFace3D::GetModelData(dir.Path(), true, flag), "");  // a directory
    EXPECT_EQ(VQFace3D::GetModelData("", true, flag = false), "");
    EXPECT_FALSE(flag);
}

TEST(VQFace3DKrnTest, MissingNetworkFilesLeaveItUnready) {
    ScratchDir dir;
    testing::internal::CaptureStdout();
    VQFace3DKrn net(dir.Path(), krni::DEVICE_NAIVE);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(net.ready);
    EXPECT_EQ(printed.rfind("VQFace3D krn init with err: ", 0), 0u) << printed;
    EXPECT_NE(printed.find("\nVQFace3D init krn model failed\n"), std::string::npos) << printed;
    EXPECT_TRUE(net.forwardAlignedImage(cv::Mat(8, 12, CV_8UC4, cv::Scalar::all(1))).empty());
    EXPECT_TRUE(net.forwardImageWithPoints(cv::Mat(80, 100, CV_8UC4), Eyes83()).empty());
}

// A bundle directory holding the tiny expression network.
class VQFace3DKrnNetTest : public ::testing::Test {
protected:
    void SetUp() override {
        net_ = nimbo_test::ExpressionNet();
        ASSERT_FALSE(net_.proto.empty());
        ASSERT_TRUE(nimbo_test::WriteDeepFacePair(dir_.Path(), net_, NIMBO_MODEL_KEY));
    }

    // exp[j] for a crop whose three channel means are m.
    static std::vector<float> Expected(const float (&m)[3]) {
        std::vector<float> out(52);
        // With means {-0.5, 0.5, -0.3}, output 4 reads channel 1 and is 4.5; the added index
        // exposes reordered outputs.
        for (int j = 0; j < 52; ++j) out[size_t(j)] = m[j % 3] + float(j);
        return out;
    }

    ScratchDir dir_;
    nimbo_test::PackedNet net_;
};

void ExpectNear(const std::vector<float>& actual, const std::vector<float>& expected, float tolerance) {
    // A fatal check leaves this helper at once, so the loop cannot index past the shorter vector.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << i;
}

TEST_F(VQFace3DKrnNetTest, ConstantCropGivesTheFirstOutputByName) {
    VQFace3DKrn net(dir_.Path(), krni::DEVICE_NAIVE);
    ASSERT_TRUE(net.ready);
    EXPECT_EQ(net.inputWidth, 12);
    EXPECT_EQ(net.inputHeight, 8);
    // 128 / 255 - 0.5 is about 0.00196; the fourth byte, 9, has no part in it.
    const float v = 128 * kByteScale - 0.5f;
    const float means[3] = {v, v, v};
    ExpectNear(net.forwardAlignedImage(cv::Mat(8, 12, CV_8UC4, cv::Scalar(128, 128, 128, 9))), Expected(means), 1e-5f);
    // Channels stay in stored order.
    const float mixed[3] = {-0.5f, 255 * kByteScale - 0.5f, 51 * kByteScale - 0.5f};
    ExpectNear(net.forwardAlignedImage(cv::Mat(8, 12, CV_8UC4, cv::Scalar(0, 255, 51, 0))), Expected(mixed), 1e-5f);
    // A crop of another shape is never read.
    EXPECT_TRUE(net.forwardAlignedImage(cv::Mat(12, 8, CV_8UC4)).empty());
    EXPECT_TRUE(net.forwardAlignedImage(cv::Mat(8, 12, CV_8UC3)).empty());
}

TEST_F(VQFace3DKrnNetTest, ImageWithPointsRunsTheLevelledCropOfTheInputSize) {
    VQFace3DKrn net(dir_.Path(), krni::DEVICE_NAIVE);
    ASSERT_TRUE(net.ready);
    cv::Mat frame(80, 100, CV_8UC4);
    for (int y = 0; y < frame.rows; ++y)
        for (int x = 0; x < frame.cols; ++x) frame.at<cv::Vec4b>(y, x) = cv::Vec4b(x * 2, y * 3, (x + y) % 256, 255);
    std::vector<cv::Point2f> points = Eyes83({1, 0});
    points[53].y += 6;  // a tilted face
    const cv::Mat transform = VQFace3D::rectTransform(points, 8, 12);
    cv::Mat crop;
    // The transform maps frame to crop, so the last argument asks for its inverse before sampling.
    // Note the order of sizes: rectTransform takes height then width, this call width then height.
    ASSERT_EQ(VQFace3D::cropImgByAff(frame, crop, transform.ptr<float>(), 12, 8, true), 0);
    ASSERT_EQ(crop.size(), cv::Size(12, 8));
    const std::vector<float> expected = net.forwardAlignedImage(crop);
    ASSERT_EQ(expected.size(), 52u);
    // Both paths see identical pixels, so the results must match exactly, without a tolerance.
    EXPECT_EQ(net.forwardImageWithPoints(frame, points), expected);

    // 53 points end at index 52, and the crop geometry needs point 53.
    EXPECT_TRUE(net.forwardImageWithPoints(frame, std::vector<cv::Point2f>(points.begin(), points.begin() + 53)).empty());
    cv::Mat bgr;
    cv::Mat(80, 100, CV_8UC3, cv::Scalar::all(7)).copyTo(bgr);
    EXPECT_TRUE(net.forwardImageWithPoints(bgr, points).empty());
    EXPECT_TRUE(net.forwardImageWithPoints(cv::Mat(), points).empty());
}

TEST_F(VQFace3DKrnNetTest, EncipheredFilesAndKeyOverride) {
    // Weights only under the enciphered name are read from it.
    ScratchDir other;
    std::ofstream(other.File("deepface.corvproto.kzt"), std::ios::binary)
        << nimbo_test::Encipher(net_.proto, "another.key.1234");
    std::ofstream(other.File("deepface.corvmodel.kzt"), std::ios::binary)
        << nimbo_test::Encipher(net_.model, "another.key.1234");
    // The key argument replaces the built-in one. Opening the same directory without it must end
    // unready, which shows that the key decides the outcome.
    VQFace3DKrn with_key(other.Path(), krni::DEVICE_NAIVE, "another.key.1234");
    EXPECT_TRUE(with_key.ready);
    testing::internal::CaptureStdout();
    VQFace3DKrn built_in(other.Path(), krni::DEVICE_NAIVE);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(built_in.ready);
}

}  // namespace
