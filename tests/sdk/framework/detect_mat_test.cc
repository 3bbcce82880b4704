/*
 * Checks how DetectMat turns a raw output grid into one box in image coordinates, using a network
 * with constant output. Quiet builds planes without any candidate and Set places single values in
 * them; they reach the decoder either as the network's constant or through the injected vector
 * that replaces the output after the real pass. Init must come before Forward can succeed.
 */
#include "sdk/framework/detect_mat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "sdk/foundation/detect_common_item_params.h"
#include "support/scratch_dir.h"
#include "support/tiny_network.h"

namespace vqailib {
namespace {

// Output grid of the fixture: 24 rows, 40 columns, three anchors of six planes.
constexpr int kRows = 24;
constexpr int kCols = 40;
// One plane has 24 x 40 = 960 values, so the whole output has 3 x 6 x 960 = 17280.
constexpr size_t kPlane = kRows * kCols;

// Raw planes with every objectness at logit -10.
std::vector<float> Quiet() {
    // Zeros in the other planes are neutral: a cell decodes to its middle and to the plain anchor
    // size. Plane 4 of each anchor is the objectness, and a logit of -10 is a probability of about
    // 0.00005.
    std::vector<float> planes(3 * 6 * kPlane, 0.0f);
    for (int a = 0; a < 3; ++a) {
        std::fill_n(planes.begin() + (6 * a + 4) * kPlane, kPlane, -10.0f);
    }
    return planes;
}

// Sets plane p of anchor a at grid cell (c, r).
void Set(std::vector<float>& planes, int a, int p, int c, int r, float value) {
    // For anchor 1, plane 3 and cell (30, 20) the index is 9 x 960 + 20 x 40 + 30 = 9470.
    planes[(6 * a + p) * kPlane + r * kCols + c] = value;
}

// Inverse of the sigmoid, so tests can state probabilities. p has to lie strictly between 0 and 1.
float Logit(float p) {
    return std::log(p / (1.0f - p));
}

class TestDetectMat : public DetectMat {
public:
    int postprocess(const std::map<std::string, void*>& inputs, void* queue,
                    std::map<std::string, std::vector<float>>* outputs) override {
        const int code = DetectMat::postprocess(inputs, queue, outputs);
        if (fail != 0) {
            return fail;
        }
        // The injected planes are not used up: they replace the output of each successful pass
        // until they are cleared.
        if (!injected.empty()) {
            outputs->begin()->second = injected;
        }
        return code;
    }
    int preprocess(const std::map<std::string, void*>& inputs, void* queue) override {
        const auto* pixels = static_cast<const uint8_t*>(inputs.begin()->second);
        // Copied before the base call, so this is the pixel as handed to preprocess.
        first_pixel.assign(pixels, pixels + 4);
        return DetectMat::preprocess(inputs, queue);
    }
    std::vector<float> injected;
    std::vector<uint8_t> first_pixel;
    int fail = 0;
};

class DetectMatTest : public ::testing::Test {
protected:
    // Input (1, 3, 192, 320); output (1, 18, 24, 40) holding `planes`.
    void Init(DetectMat& detector, const std::vector<float>& planes) {
        nimbo_test::TestGraphInterpreter graph;
        graph.AddInput("input", {1, 3, 192, 320});
        nimbo_test::AddConstantOutput(graph, "input", "out", {1, 18, kRows, kCols}, planes);
        const auto files = nimbo_test::WriteTinyNetwork(graph, dir_, "detect_mat");
        ASSERT_EQ(detector.Init(files.proto, files.model, "NAIVE", ""), 0);
    }
    nimbo_test::ScratchDir dir_;
    // Against the 320 x 192 input the scale is 4 across and 3.75 down, which the expected boxes
    // below contain.
    const cv::Mat image_ = cv::Mat(720, 1280, CV_8UC4, cv::Scalar(1, 2, 3, 4));
};

TEST_F(DetectMatTest, DecodesTheGridThroughTheNetwork) {
    std::vector<float> planes = Quiet();
    Set(planes, 0, 4, 10, 5, Logit(0.9f));
    DetectMat detector;
    DetectItemBaseFrame frame;
    EXPECT_EQ(detector.Forward(image_, &frame), -33);
    Init(detector, planes);
    ASSERT_EQ(detector.Forward(image_, &frame), 0);
    // Stride 8; centre (10.5 x 8 x 4, 5.5 x 8 x 3.75) = (336, 165); anchor 33 x 23.
    EXPECT_FLOAT_EQ(frame.w, 132.0f);
    EXPECT_FLOAT_EQ(frame.h, 86.25f);
    EXPECT_FLOAT_EQ(frame.x, 336.0f - 66.0f);
    EXPECT_FLOAT_EQ(frame.y, 165.0f - 43.125f);
    EXPECT_NEAR(frame.confidence, 0.9f, 1e-6);
    EXPECT_EQ(detector.Forward(cv::Mat(720, 1280, CV_8UC3), &frame), -101);
}

TEST_F(DetectMatTest, ThresholdsSizesAndTheBestCandidate) {
    TestDetectMat detector;
    Init(detector, Quiet());
    DetectItemBaseFrame frame{1, 2, 3, 4, 5};
    const DetectItemBaseFrame untouched = frame;

    // Objectness exactly 0.5, and a 9.9-pixel anchor width at 0.99.
    detector.injected = Quiet();
    // Logit 0 is a probability of exactly 0.5, which is not enough. The two strong candidates at
    // cell (7, 7) are refused for their width of 9.9, so nothing is found and the frame stays as
    // it was.
    Set(detector.injected, 0, 4, 3, 3, 0.0f);
    Set(detector.injected, 1, 4, 7, 7, Logit(0.99f));
    Set(detector.injected, 0, 2, 7, 7, std::log(9.9f / 33.0f));
    Set(detector.injected, 0, 4, 7, 7, Logit(0.99f));
    Set(detector.injected, 1, 2, 7, 7, std::log(9.9f / 62.0f));
    EXPECT_EQ(detector.Forward(image_, &frame), -110);
    EXPECT_EQ(frame.x, untouched.x);

    // Of 0.9 and 0.8 only the first; offsets and sizes decoded.
    detector.injected = Quiet();
    Set(detector.injected, 2, 4, 20, 10, Logit(0.8f));
    Set(detector.injected, 1, 4, 30, 20, Logit(0.9f));
    // The centre is (30 + 0.25) x 8 x 4 = 968, and half the width, 62 x 4 / 2 = 124, gives x =
    // 844.
    Set(detector.injected, 1, 0, 30, 20, Logit(0.25f));
    // The size planes are exponents: log 2 doubles the anchor height from 45 to 90.
    Set(detector.injected, 1, 3, 30, 20, std::log(2.0f));
    ASSERT_EQ(detector.Forward(image_, &frame), 0);
    EXPECT_NEAR(frame.confidence, 0.9f, 1e-6);
    EXPECT_NEAR(frame.h, 90.0f * 3.75f, 1e-3);
    EXPECT_NEAR(frame.x, 30.25f * 32.0f - 62.0f * 2.0f, 1e-3);
    // Fed as RGBA.
    EXPECT_EQ(detector.first_pixel, (std::vector<uint8_t>{3, 2, 1, 4}));

    // The list form appends a found box and nothing else.
    std::vector<VQDetectCommonItemParams> items(1);
    items[0].trace_id = 9;
    ASSERT_EQ(detector.Forward(image_, &items, 0), 0);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].trace_id, 9);
    EXPECT_NEAR(items[1].frame.confidence, 0.9f, 1e-6);
    // Without a candidate the list form returns -110 and appends nothing, so the size stays at 2.
    detector.injected = Quiet();
    EXPECT_EQ(detector.Forward(image_, &items, 0), -110);
    EXPECT_EQ(items.size(), 2u);
}

TEST_F(DetectMatTest, ShortOutputsAndFailedPasses) {
    TestDetectMat detector;
    Init(detector, Quiet());
    DetectItemBaseFrame frame{1, 2, 3, 4, 5};
    // One value short of 17280 gives -102, even though each value present is a high logit.
    detector.injected = std::vector<float>(3 * 6 * kPlane - 1, 5.0f);
    EXPECT_EQ(detector.Forward(image_, &frame), -102);
    detector.injected.clear();
    detector.fail = 0x6000;
    EXPECT_EQ(detector.Forward(image_, &frame), 0x6000);
    EXPECT_EQ(frame.x, 1.0f);
    std::vector<trackobj> none;
    // An empty list and a null list are both reported as no detection, with the same -110.
    EXPECT_EQ(DetectMatGetFrameFromList(&none, &frame), -110);
    EXPECT_EQ(DetectMatGetFrameFromList(nullptr, &frame), -110);
}

}  // namespace
}  // namespace vqailib
