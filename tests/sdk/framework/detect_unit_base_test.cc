#include "sdk/framework/detect_unit_base.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/core.hpp>
#include <random>
#include <string>
#include <vector>
#if NIMBO_HAVE_OPENCV_DNN
#include <opencv2/dnn.hpp>
#endif

#include "sdk/foundation/detect_common_result.h"
#include "support/scratch_dir.h"
#include "support/tiny_network.h"

namespace vqailib {
namespace {

using Boxes = std::vector<DetectItemBaseFrame>;

// Twelve priors on a 128 x 96 input: one 32-pixel square per cell of the
// coarsest level (4 x 3 cells), none on the finer ones.
constexpr size_t kPriors = 12;

class TestDetector : public DetectUnitBase {
public:
    TestDetector() {
        prior_aspect_ratios_ = {{}, {}, {}, {1.0f}};
        prior_center_offsets_ = {{}, {}, {}, {0.0f}};
        prior_sizes_ = {{}, {}, {}, {32.0f}};
    }
    using DetectUnitBase::first_input_dims_;
    using DetectUnitBase::max_detections_;
    using DetectUnitBase::output_buffers_;
    using DetectUnitBase::prior_aspect_ratios_;
    using DetectUnitBase::prior_center_offsets_;
    using DetectUnitBase::prior_sizes_;
    using DetectUnitBase::score_threshold_;

    // Replaces every pass's outputs when set, or fails the pass with `fail`.
    int postprocess(const std::map<std::string, void*>& inputs, void* queue,
                    std::map<std::string, std::vector<float>>* outputs) override {
        const int code = DetectUnitBase::postprocess(inputs, queue, outputs);
        if (fail != 0) {
            return fail;
        }
        if (!injected.empty()) {
            *outputs = injected;
        }
        return code;
    }
    std::map<std::string, std::vector<float>> injected;
    int fail = 0;
};

// Score pairs (background, face) with `face` for the listed priors, 0
// elsewhere.
std::vector<float> Scores(const std::map<size_t, float>& faces) {
    std::vector<float> scores(2 * kPriors, 0.0f);
    for (const auto& face : faces) {
        scores[2 * face.first + 1] = face.second;
    }
    return scores;
}

// Input "input" (1, 3, 96, 128); "366" the scores above, "367" zero deltas.
nimbo_test::TinyNetworkFiles WriteDetector(const nimbo_test::ScratchDir& dir, const std::vector<float>& scores) {
    nimbo_test::TestGraphInterpreter graph;
    graph.AddInput("input", {1, 3, 96, 128});
    nimbo_test::AddConstantOutput(graph, "input", "366", {1, static_cast<int>(kPriors), 2, 1}, scores);
    nimbo_test::AddConstantOutput(graph, "input", "367", {1, static_cast<int>(kPriors), 4, 1},
                                  std::vector<float>(4 * kPriors, 0.0f));
    return nimbo_test::WriteTinyNetwork(graph, dir, "detector");
}

class DetectUnitBaseTest : public ::testing::Test {
protected:
    void Init(TestDetector& detector, const std::vector<float>& scores) {
        const auto files = WriteDetector(dir_, scores);
        ASSERT_EQ(detector.Init(files.proto, files.model, "NAIVE", ""), 0);
    }
    nimbo_test::ScratchDir dir_;
};

TEST(DetectUnitBaseLetterboxTest, SizesScalesAndPadding) {
    struct Row {
        int cols, rows;
        int padded_cols, padded_rows;
        float sx, sy;
    };
    for (const Row& row : std::vector<Row>{{640, 480, 128, 96, 1.0f, 1.0f},
                                           {100, 300, 96, 288, 1.0f, 1.0f},
                                           {97, 96, 112, 96, 112.0f / 97.0f, 1.0f},
                                           {96, 97, 96, 112, 1.0f, 112.0f / 97.0f},
                                           {50, 50, 96, 96, 1.0f, 1.0f}}) {
        cv::Mat src(row.rows, row.cols, CV_8UC4, cv::Scalar(10, 20, 30, 40));
        cv::Mat dst;
        VQAIPoint2f scale;
        ASSERT_EQ(DetectUnitBase::ResizePadInput(src, &dst, &scale), 0) << row.cols << "x" << row.rows;
        EXPECT_EQ(dst.cols, row.padded_cols);
        EXPECT_EQ(dst.rows, row.padded_rows);
        EXPECT_EQ(dst.type(), CV_8UC4);
        EXPECT_FLOAT_EQ(scale.x, row.sx);
        EXPECT_FLOAT_EQ(scale.y, row.sy);
        EXPECT_EQ(dst.at<cv::Vec4b>(0, 0), cv::Vec4b(10, 20, 30, 40));
        EXPECT_EQ(dst.at<cv::Vec4b>(dst.rows - 1, dst.cols - 1),
                  row.sx == 1.0f && row.sy == 1.0f ? cv::Vec4b(10, 20, 30, 40) : cv::Vec4b(128, 128, 128, 255));
    }

    cv::Mat dst;
    VQAIPoint2f scale;
    EXPECT_EQ(DetectUnitBase::ResizePadInput(cv::Mat(), &dst, &scale), -101);
    EXPECT_EQ(DetectUnitBase::ResizePadInput(cv::Mat(10, 10, CV_8UC3), &dst, &scale), -101);
    // An aspect ratio that would ask for a huge input.
    EXPECT_EQ(DetectUnitBase::ResizePadInput(cv::Mat(1, 100000, CV_8UC4), &dst, &scale), -101);
    EXPECT_TRUE(dst.empty());
}

TEST(DetectUnitBasePriorTest, PyramidLevelsAndPriorValues) {
    // One prior per cell on a single level counts that level's cells.
    const std::vector<std::pair<int, int>> sizes = {{128, 96}, {100, 100}};
    const std::vector<std::vector<size_t>> cells = {{32 * 24, 16 * 12, 8 * 6, 4 * 3}, {25 * 25, 12 * 12, 6 * 6, 4 * 4}};
    for (size_t s = 0; s < sizes.size(); ++s) {
        for (size_t level = 0; level < 4; ++level) {
            TestDetector detector;
            detector.prior_aspect_ratios_.assign(4, {});
            detector.prior_aspect_ratios_[level] = {1.0f};
            detector.prior_center_offsets_.assign(4, {0.0f});
            detector.prior_sizes_.assign(4, {8.0f});
            EXPECT_EQ(detector.PriorCount(sizes[s].first, sizes[s].second), cells[s][level]) << s << " " << level;
        }
    }

    // Two cells of a 64 x 32 input at stride 32, two ratios each.
    TestDetector detector;
    detector.prior_aspect_ratios_ = {{}, {}, {}, {1.0f, 4.0f}};
    detector.prior_center_offsets_ = {{}, {}, {}, {0.25f}};
    detector.prior_sizes_ = {{}, {}, {}, {16.0f}};
    std::vector<float> priors(17, -1.0f);
    detector.GetNet1Priors({{}, {}, {}, {2, 1}}, {64, 32}, &priors);
    const std::vector<float> expected = {0.375f, 0.75f, 0.25f, 0.5f,   0.375f, 0.75f,  0.125f, 1.0f, 0.875f,
                                         0.75f,  0.25f, 0.5f,  0.875f, 0.75f,  0.125f, 1.0f,   -1.0f};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_FLOAT_EQ(priors[i], expected[i]) << i;
    }
    // A short vector is filled as far as it goes.
    std::vector<float> short_priors(6, -1.0f);
    detector.GetNet1Priors({{}, {}, {}, {2, 1}}, {64, 32}, &short_priors);
    EXPECT_EQ(short_priors, (std::vector<float>{0.375f, 0.75f, 0.25f, 0.5f, -1.0f, -1.0f}));
}

TEST(DetectUnitBaseSuppressionTest, OverlapRules) {
    Boxes kept;
    // Equal boxes: the lower score goes, whatever the input order.
    DetectUnitBase::SuppressOverlaps({{0, 0, 10, 10, 0.5f}, {0, 0, 10, 10, 0.9f}}, &kept);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].confidence, 0.9f);
    // Overlap exactly 0.3 (30 / 100) keeps both; a little more does not.
    DetectUnitBase::SuppressOverlaps({{0, 0, 10, 10, 0.9f}, {0, 0, 10, 3, 0.8f}}, &kept);
    EXPECT_EQ(kept.size(), 2u);
    DetectUnitBase::SuppressOverlaps({{0, 0, 10, 10, 0.9f}, {0, 0, 10, 3.1f, 0.8f}}, &kept);
    EXPECT_EQ(kept.size(), 1u);
    // A suppressed box suppresses nothing: A hides B, B would hide C.
    DetectUnitBase::SuppressOverlaps({{0, 0, 10, 10, 0.9f}, {5, 0, 10, 10, 0.8f}, {10, 0, 10, 10, 0.7f}}, &kept);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[1].confidence, 0.7f);
}

#if NIMBO_HAVE_OPENCV_DNN
TEST(DetectUnitBaseSuppressionTest, AgreesWithOpenCV) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(0.0f, 1.0f);
    std::uniform_real_distribution<float> side(0.02f, 0.2f);
    Boxes candidates;
    std::vector<cv::Rect2d> rects;
    std::vector<float> scores;
    for (int i = 0; i < 2000; ++i) {
        DetectItemBaseFrame box{position(random), position(random), side(random), side(random), position(random)};
        candidates.push_back(box);
        rects.emplace_back(box.x, box.y, box.w, box.h);
        scores.push_back(box.confidence);
    }
    Boxes kept;
    DetectUnitBase::SuppressOverlaps(candidates, &kept);
    std::vector<int> indices;
    cv::dnn::NMSBoxes(rects, scores, 0.0f, 0.3f, indices, 1.0f, 1500);
    ASSERT_EQ(kept.size(), indices.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i].confidence, scores[indices[i]]) << i;
        EXPECT_EQ(kept[i].x, candidates[indices[i]].x) << i;
    }
}
#endif

TEST_F(DetectUnitBaseTest, DetectDecodesScalesAndLimits) {
    TestDetector detector;
    Boxes boxes(3);
    EXPECT_EQ(detector.Detect(cv::Mat(480, 640, CV_8UC4), &boxes), -30);
    EXPECT_TRUE(boxes.empty());

    // Priors 5 (column 1, row 1) and 2 (column 2, row 0) are faces.
    Init(detector, Scores({{5, 0.9f}, {2, 0.6f}, {7, 0.1f}}));
    const cv::Mat image(480, 640, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    ASSERT_EQ(detector.Detect(image, &boxes), 0);
    ASSERT_EQ(boxes.size(), 2u);  // the score equal to the threshold is dropped
    // Prior 5: centre (0.375, 0.5), size (0.25, 1/3) of a 640 x 480 image.
    EXPECT_NEAR(boxes[0].x, 160.0f, 1e-3);
    EXPECT_NEAR(boxes[0].y, 160.0f, 1e-3);
    EXPECT_NEAR(boxes[0].w, 160.0f, 1e-3);
    EXPECT_NEAR(boxes[0].h, 160.0f, 1e-3);
    EXPECT_FLOAT_EQ(boxes[0].confidence, 0.9f);
    EXPECT_NEAR(boxes[1].x, 320.0f, 1e-3);
    EXPECT_NEAR(boxes[1].y, 0.0f, 1e-3);

    detector.max_detections_ = 1;
    ASSERT_EQ(detector.Detect(image, &boxes), 0);
    EXPECT_EQ(boxes.size(), 1u);

    // Forward keeps the other fields of the items it keeps.
    detector.max_detections_ = 2;
    VQDetectCommonResultStruct result;
    result.items.resize(5);
    result.items[1].trace_id = 42;
    ASSERT_EQ(detector.Forward(image, &result), 0);
    ASSERT_EQ(result.items.size(), 2u);
    EXPECT_EQ(result.items[1].trace_id, 42);
    EXPECT_NEAR(result.items[1].frame.x, 320.0f, 1e-3);
}

TEST_F(DetectUnitBaseTest, DecodesDeltasThroughTheLetterbox) {
    TestDetector detector;
    Init(detector, Scores({}));
    // A 97 x 96 image runs at 112 x 96, still four columns of priors.
    const size_t priors = detector.PriorCount(112, 96);
    ASSERT_EQ(priors, 12u);
    std::vector<float> deltas(4 * priors, 0.0f);
    deltas[0] = 1.0f;                   // cx moves by 0.1 prior widths
    deltas[2] = std::log(2.0f) / 0.2f;  // width doubles
    std::vector<float> scores(2 * priors, 0.0f);
    scores[1] = 0.8f;
    detector.injected = {{"366", scores}, {"367", deltas}};
    Boxes boxes;
    ASSERT_EQ(detector.Detect(cv::Mat(96, 97, CV_8UC4), &boxes), 0);
    EXPECT_EQ(detector.first_input_dims_[3], 112);
    ASSERT_EQ(boxes.size(), 1u);
    // Prior 0 at 112 x 96: centre (0.5 / 3.5, 0.5 / 3), size (32 / 112, 1 / 3).
    const float pw = 32.0f / 112.0f;
    const float cx = 0.5f / 3.5f + 0.1f * pw;
    const float sx = 112.0f / 97.0f;
    EXPECT_NEAR(boxes[0].x, (cx - pw) * sx * 97.0f, 1e-3);
    EXPECT_NEAR(boxes[0].w, 2.0f * pw * sx * 97.0f, 1e-3);
    EXPECT_NEAR(boxes[0].h, 32.0f, 1e-3);
}

TEST_F(DetectUnitBaseTest, FailuresEmptyTheBoxes) {
    TestDetector detector;
    Init(detector, Scores({{5, 0.9f}}));
    Boxes boxes(2);
    // 100 x 300 runs at 96 x 288, where the network's fixed outputs no longer
    // match the priors.
    EXPECT_EQ(detector.Detect(cv::Mat(300, 100, CV_8UC4), &boxes), -102);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(detector.Detect(cv::Mat(), &boxes), -101);

    // A failed pass is reported, not decoded from stale buffers.
    const cv::Mat image(480, 640, CV_8UC4);
    detector.fail = 0x6000;
    VQDetectCommonResultStruct result;
    result.items.resize(3);
    EXPECT_EQ(detector.Forward(image, &result), 0x6000);
    EXPECT_TRUE(result.items.empty());

    // Outputs of the wrong length.
    detector.fail = 0;
    detector.injected = {{"366", Scores({{5, 0.9f}})}, {"367", std::vector<float>(4 * kPriors - 1)}};
    boxes.resize(1);
    EXPECT_EQ(detector.Detect(image, &boxes), -102);
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
}  // namespace vqailib
