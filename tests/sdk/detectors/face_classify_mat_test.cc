/*
 * Runs a one-output attribute classifier on tiny generated networks and checks how the score
 * becomes an index and how the face box selects pixels. A constant network fixes the score for the
 * threshold test. A second kind averages the converted input, so its score reveals which part of
 * the frame was cropped.
 */
#include "sdk/detectors/face_classify_mat.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "sdk/foundation/detect_common_item_params.h"
#include "support/scratch_dir.h"
#include "support/tiny_network.h"

namespace vqailib {
namespace {

// A face attribute network on an 8 x 8 input whose one output is `score`,
// or, when score is negative, the mean of all converted channels.
void InitFaceAttributeUnit(FaceClassifyMat* unit, const nimbo_test::ScratchDir& dir, float score) {
    // The helper returns void because ASSERT_EQ needs that; a failed assertion leaves only this
    // helper, not the calling test.
    nimbo_test::TestGraphInterpreter graph;
    graph.AddInput("input", {1, 4, 8, 8});
    if (score >= 0.0f) {
        nimbo_test::AddConstantOutput(graph, "input", "score", {1, 1, 1, 1}, {score});
    } else {
        nimbo_test::AddReduceMean(graph, "mean", "input", "m", {1, 2, 3}, true);
        // Adding zero keeps the mean as it is and gives it the output name "score".
        nimbo_test::AddBinaryWithConstant(graph, krni::LAYER_ADD, "Add", "out", "m", "score", {1, 1, 1, 1}, {0});
        graph.AddOutput("score");
    }
    const auto files = nimbo_test::WriteTinyNetwork(graph, dir, "attribute");
    ASSERT_EQ(unit->Init(files.proto, files.model, "NAIVE", ""), 0);
}

// A score of exactly 0.5 stays at index 0 and 0.75 gives 1. Both are exact in binary, so the
// confidence can be compared without a tolerance.
TEST(FaceClassifyMatTest, ThresholdIsStrict) {
    nimbo_test::ScratchDir dir;
    const cv::Mat frame(40, 40, CV_8UC4, cv::Scalar::all(10));
    VQDetectCommonItemParams item;
    item.frame = DetectItemBaseFrame{5, 5, 20, 20, 0};
    FaceClassifyMat unit;
    EXPECT_EQ(unit.Forward(frame, &item), -1);  // before Init
    InitFaceAttributeUnit(&unit, dir, 0.5f);
    ASSERT_EQ(unit.Forward(frame, &item), 0);
    EXPECT_EQ(item.index, 0);
    EXPECT_EQ(item.classifyConfidence, 0.5f);
    EXPECT_EQ(item.classifyName, "");
    EXPECT_EQ(unit.Forward(cv::Mat(40, 40, CV_8UC3), &item), -101);
    EXPECT_EQ(unit.Forward(frame, nullptr), -101);

    FaceClassifyMat above;
    InitFaceAttributeUnit(&above, dir, 0.75f);
    ASSERT_EQ(above.Forward(frame, &item), 0);
    EXPECT_EQ(item.index, 1);
}

// White converts to 0.5 in all four channels. Black converts to -0.5 in three, but its opaque
// alpha to 0.5, so its mean is -0.25. The whole frame therefore gives (0.5 - 0.25) / 2 = 0.125,
// and the left half alone 0.5.
TEST(FaceClassifyMatTest, EmptyBoxClassifiesTheWholeFrame) {
    nimbo_test::ScratchDir dir;
    FaceClassifyMat unit;
    InitFaceAttributeUnit(&unit, dir, -1.0f);
    // White left half, black right half.
    cv::Mat frame(20, 40, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    frame(cv::Rect(0, 0, 20, 20)).setTo(cv::Scalar::all(255));
    VQDetectCommonItemParams whole;
    // This box overhangs the 40 x 20 frame on every side and is clipped to all of it.
    whole.frame = DetectItemBaseFrame{-3, -3, 60, 30, 0};
    ASSERT_EQ(unit.Forward(frame, &whole), 0);
    EXPECT_NEAR(whole.classifyConfidence, 0.125f, 0.01f);
    // Zero width, negative height and a box starting beyond column 40 all leave no pixels, so each
    // falls back to the whole frame and gives the identical score.
    for (const DetectItemBaseFrame& box : {DetectItemBaseFrame{0, 0, 0, 20, 0}, DetectItemBaseFrame{5, 5, 10, -1, 0},
                                           DetectItemBaseFrame{50, 0, 10, 10, 0}}) {
        VQDetectCommonItemParams item;
        item.frame = box;
        ASSERT_EQ(unit.Forward(frame, &item), 0);
        EXPECT_EQ(item.classifyConfidence, whole.classifyConfidence) << box.x << " " << box.w;
    }
    VQDetectCommonItemParams left;
    left.frame = DetectItemBaseFrame{0, 0, 20, 20, 0};
    ASSERT_EQ(unit.Forward(frame, &left), 0);
    EXPECT_NEAR(left.classifyConfidence, 0.5f, 1e-5f);
}

}  // namespace
}  // namespace vqailib
