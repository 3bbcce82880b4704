/*
 * Runs KeypointMat on a tiny network with constant output, so each point can be worked out by hand
 * from a heatmap peak and the item's box. The fixture writes the network and initialises the unit;
 * Forward then maps the peaks into the region and appends them to the item. TestKeypoints steps in
 * at postprocess to swap the heatmaps or fail the pass, while smoothing is tested on point lists
 * set directly.
 */
#include "sdk/framework/keypoint_mat.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "sdk/foundation/detect_common_item_params.h"
#include "support/scratch_dir.h"
#include "support/tiny_network.h"

namespace vqailib {
namespace {

// Two 4 x 4 heatmaps: the first peaks at (column 1, row 1), the second at
// (column 2, row 3).
std::vector<float> Heatmaps() {
    std::vector<float> values(32, 0.0f);
    values[5] = 3.0f;
    values[16 + 14] = 2.0f;
    return values;
}

class TestKeypoints : public KeypointMat {
public:
    TestKeypoints(int count, float ratio) : KeypointMat(count, ratio) {}
    using KeypointMat::point_confidences_;
    using KeypointMat::points_;
    using KeypointMat::previous_points_;

    int postprocess(const std::map<std::string, void*>& inputs, void* queue,
                    std::map<std::string, std::vector<float>>* outputs) override {
        // The base runs first, so its buffers are filled even when the pass is then reported as
        // failed; `fail` wins over `injected`.
        const int code = KeypointMat::postprocess(inputs, queue, outputs);
        if (fail != 0) {
            return fail;
        }
        if (!injected.empty()) {
            // The network has a single output, so begin() is the heatmap buffer; a vector of
            // another length changes the heatmap count.
            outputs->begin()->second = injected;
        }
        return code;
    }
    std::vector<float> injected;
    int fail = 0;
};

VQDetectCommonItemParams KeypointBox(float x, float y, float w, float h) {
    VQDetectCommonItemParams item;
    item.frame = DetectItemBaseFrame{x, y, w, h, 1.0f};
    return item;
}

class KeypointMatTest : public ::testing::Test {
protected:
    // Input (1, 3, 16, 16); output (1, 2, 4, 4) holding Heatmaps().
    void Init(KeypointMat& unit) {
        nimbo_test::TestGraphInterpreter graph;
        graph.AddInput("input", {1, 3, 16, 16});
        nimbo_test::AddConstantOutput(graph, "input", "heatmaps", {1, 2, 4, 4}, Heatmaps());
        const auto files = nimbo_test::WriteTinyNetwork(graph, dir_, "keypoints");
        ASSERT_EQ(unit.Init(files.proto, files.model, "NAIVE", ""), 0);
    }
    nimbo_test::ScratchDir dir_;
    const cv::Mat image_ = cv::Mat(480, 640, CV_8UC4, cv::Scalar::all(9));
};

TEST_F(KeypointMatTest, PointsOfTheExpandedRegion) {
    TestKeypoints unit(2, 0.25f);
    Init(unit);
    // Region (90, 45, 60, 30): cells of 15 x 7.5 pixels.
    VQDetectCommonItemParams item = KeypointBox(100, 50, 40, 20);
    // A quarter of the box is added on each side: 10 columns and 5 rows. The first peak lands at
    // 90 + 1 * 15 = 105 and 45 + 1 * 7.5 = 52.5.
    ASSERT_EQ(unit.Forward(image_, &item), 0);
    EXPECT_EQ(item.point_x, (std::vector<float>{105.0f, 120.0f}));
    EXPECT_EQ(item.point_y, (std::vector<float>{52.5f, 67.5f}));
    // Three entries follow the two keypoints; the last is the far corner of the unexpanded box,
    // (100 + 40, 50 + 20).
    ASSERT_EQ(unit.points_.size(), 5u);
    EXPECT_EQ(unit.points_[2], cv::Point2f(0, 0));
    EXPECT_EQ(unit.points_[4], cv::Point2f(140, 70));
    EXPECT_EQ(unit.point_confidences_, (std::vector<float>{3.0f, 2.0f}));
    // The lists grow with every call.
    ASSERT_EQ(unit.Forward(image_, &item, 0.25f), 0);
    EXPECT_EQ(item.point_x.size(), 4u);

    // At the right edge the region ends two columns before it: 18 wide.
    VQDetectCommonItemParams edge = KeypointBox(620, 100, 40, 40);
    // The ratio given here replaces the constructor's 0.25 for this call; 18 / 4 makes the cells
    // 4.5 wide.
    ASSERT_EQ(unit.Forward(image_, &edge, 0.0f), 0);
    EXPECT_EQ(edge.point_x[0], 620.0f + 4.5f);
}

TEST_F(KeypointMatTest, InjectedHeatmapsAndFailures) {
    TestKeypoints unit(21, 0.0f);
    Init(unit);
    // Values below the -10000 floor never win the peak search, so each point stays at cell 0, the
    // region's origin, with the floor as its confidence.
    unit.injected = std::vector<float>(21 * 16, -20000.0f);
    VQDetectCommonItemParams item = KeypointBox(100, 50, 40, 20);
    ASSERT_EQ(unit.Forward(image_, &item), 0);
    EXPECT_EQ(unit.points_.size(), 24u);
    EXPECT_EQ(item.point_x.size(), 21u);
    EXPECT_EQ(unit.points_[0], cv::Point2f(100, 50));
    EXPECT_EQ(unit.point_confidences_[20], -10000.0f);

    // Too few heatmaps, a failed pass, a region below two pixels.
    unit.injected = std::vector<float>(20 * 16, 1.0f);
    EXPECT_EQ(unit.Forward(image_, &item), -315);
    unit.fail = 0x6000;
    EXPECT_EQ(unit.Forward(image_, &item), 0x6000);
    EXPECT_EQ(item.point_x.size(), 21u);
    // The failures above keep the last good points for smoothing; the region that is too small
    // below clears them.
    EXPECT_EQ(unit.previous_points_.size(), 21u);
    VQDetectCommonItemParams tiny = KeypointBox(100, 50, 1, 20);
    EXPECT_EQ(unit.Forward(image_, &tiny), -310);
    EXPECT_TRUE(unit.previous_points_.empty());
    EXPECT_TRUE(tiny.point_x.empty());
}

TEST(KeypointMatSmoothingTest, WeightsFollowTheMove) {
    TestKeypoints unit(2, 0.0f);
    // Previous points of another count are only replaced.
    unit.points_ = {{1, 1}, {2, 2}, {3, 3}};
    unit.SmoothKeyPoints(100.0f, 1.0f, 1.0f, 3.0f);
    EXPECT_EQ(unit.previous_points_, unit.points_);
    EXPECT_EQ(unit.points_[2], cv::Point2f(3, 3));
    // Shrinking keeps (1, 1) and (2, 2) as the previous points; the equal counts let the next call
    // smooth.
    unit.previous_points_.resize(2);
    unit.points_ = {{10, 10}, {50, 50}};
    unit.SmoothKeyPoints(100.0f, 1.0f, 1.0f, 3.0f);  // moves from (0, 0): full weight
    EXPECT_EQ(unit.previous_points_, unit.points_);
    unit.points_ = {{11, 10}, {54, 70}};
    unit.SmoothKeyPoints(100.0f, 1.0f, 1.0f, 3.0f);
    // A one-pixel move gets the weight 0.032768, while the second point moves about 20 pixels and
    // is taken unchanged.
    EXPECT_NEAR(unit.points_[0].x, 10.0f + 0.032768f, 1e-5);
    EXPECT_EQ(unit.points_[0].y, 10.0f);
    EXPECT_EQ(unit.points_[1], cv::Point2f(54, 70));
    EXPECT_EQ(unit.previous_points_, unit.points_);

    const cv::Mat image(480, 640, CV_8UC4);
    // The results fit 1 - 120 / 480 = 0.75, and a 600-pixel width, which would go below zero,
    // gives 0.
    EXPECT_FLOAT_EQ(unit.GetZaxis(image, cv::Rect(0, 0, 120, 48)), 0.75f);
    EXPECT_FLOAT_EQ(unit.GetZaxis(image, cv::Rect(0, 0, 600, 48)), 0.0f);
}

}  // namespace
}  // namespace vqailib
