/*
 * Checks how DetectHandlerBase chains detection, tracking, key points and classification over one
 * frame, including option bits, result caching and the code it returns. Fake units installed
 * through the setup hook count their calls, and the tracker's one-pixel shift makes each box's x
 * show how often it was tracked. SetupWithModelConfig has to run before a fake is accessed or
 * Forward is called. The last test switches the fakes off and loads real tiny networks to check
 * how units are created and deleted.
 */
#include "sdk/framework/detect_handler_base.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "sdk/framework/classify_mat.h"
#include "sdk/framework/detect_mat.h"
#include "sdk/framework/keypoint_mat.h"
#include "sdk/framework/track_mat.h"
#include "support/scratch_dir.h"
#include "support/tiny_network.h"

namespace vqailib {
namespace {

// Fake units: no network, chosen answers, call counts.
class FakeDetect : public DetectMat {
public:
    // Appends behind the items already in the list, so caller items and detected ones can be told
    // apart by order. A failing call is counted but adds nothing. The same boxes are found on each
    // call until found_x is changed.
    int Forward(const cv::Mat&, std::vector<VQDetectCommonItemParams>* items, int) override {
        ++calls;
        if (code != 0) {
            return code;
        }
        for (float x : found_x) {
            items->emplace_back();
            items->back().frame = DetectItemBaseFrame{x, 10.0f, 20.0f, 20.0f, 0.9f};
        }
        return 0;
    }
    using DetectMat::Forward;
    std::vector<float> found_x;
    int code = 0;
    int calls = 0;
};

// Moves each box one pixel right; fails on the box at fail_x.
class FakeTrack : public TrackMat {
public:
    FakeTrack() : TrackMat(0.2f) {}
    // The position is compared before the move, so a box at 1 passes with fail_x = 2 even though
    // it ends up at 2. Exact float comparison works because the tests use small whole numbers.
    int Forward(const cv::Mat&, VQDetectCommonItemParams* item) override {
        ++calls;
        if (item->frame.x == fail_x) {
            return -212;
        }
        item->frame.x += 1.0f;
        return 0;
    }
    using TrackMat::Forward;
    // The default of -1 matches no box position in these tests, which turns the failure off.
    float fail_x = -1.0f;
    int calls = 0;
};

// Appends xs and ys values to the point lists.
class FakeKeypoint : public KeypointMat {
public:
    FakeKeypoint() : KeypointMat(0, 0.1f) {}
    // Appends instead of assigning, so points left over from an earlier frame would show up as too
    // large a count if the handler did not reset the lists first.
    int Forward(const cv::Mat&, VQDetectCommonItemParams* item) override {
        ++calls;
        if (code != 0) {
            return code;
        }
        item->point_x.insert(item->point_x.end(), xs, 1.0f);
        item->point_y.insert(item->point_y.end(), ys, 2.0f);
        return 0;
    }
    using KeypointMat::Forward;
    // Separate lengths make it possible to produce point lists that do not match.
    int xs = 2;
    int ys = 2;
    int code = 0;
    int calls = 0;
};

// Names every item "fist"; a failure leaves a stale name for the chain to clear.
class FakeClassify : public ClassifyMat {
public:
    FakeClassify() : ClassifyMat(0, {}) {}
    // All three fields are written even when the call fails, which shows which of them the handler
    // resets afterwards: name and confidence, but not the type.
    int Forward(const cv::Mat&, VQDetectCommonItemParams* item) override {
        ++calls;
        item->classifyName = code == 0 ? "fist" : "stale";
        item->classifyConfidence = 0.9f;
        item->classifyType = "gesture";
        return code;
    }
    using ClassifyMat::Forward;
    int code = 0;
    int calls = 0;
};

// Installs the fakes for the stages whose model path is set, or set-up as
// usual when use_fakes is false.
class TestHandler : public DetectHandlerBase {
public:
    // SetupWithModelConfig reaches this hook to create the units. Only the model paths decide
    // which fakes appear; the proto paths are ignored. Each setup installs new fakes, so counters
    // and chosen answers start from their defaults.
    int SetupWithModelConfigInternal(const DetectHandlerConfig& config) override {
        if (!use_fakes) {
            return DetectHandlerBase::SetupWithModelConfigInternal(config);
        }
        if (!config.detect_model.empty()) {
            detect_unit_ = std::make_unique<FakeDetect>();
        }
        if (!config.track_model.empty()) {
            track_unit_ = std::make_unique<FakeTrack>();
        }
        if (!config.keypoint_model.empty()) {
            keypoint_unit_ = std::make_unique<FakeKeypoint>();
        }
        if (!config.classify_model.empty()) {
            classify_unit_ = std::make_unique<FakeClassify>();
        }
        return 0;
    }
    // These accessors need a completed setup with use_fakes on and the stage's model path set.
    // Otherwise the pointer is null, or the cast names a type the unit does not have.
    FakeDetect& detect() { return static_cast<FakeDetect&>(*detect_unit_); }
    FakeTrack& track() { return static_cast<FakeTrack&>(*track_unit_); }
    FakeKeypoint& keypoint() { return static_cast<FakeKeypoint&>(*keypoint_unit_); }
    FakeClassify& classify() { return static_cast<FakeClassify&>(*classify_unit_); }
    // The double negation turns each pointer into 0 or 1, so the sum is the number of units that
    // exist, from 0 to 4.
    int UnitCount() const {
        return !!detect_unit_ + !!track_unit_ + !!keypoint_unit_ + !!classify_unit_;
    }
    bool use_fakes = true;
};

// One-letter paths merely switch a stage on; with the fakes installed no file of that name is
// opened.
DetectHandlerConfig Config(bool detect, bool track, bool keypoint, bool classify) {
    DetectHandlerConfig config;
    config.device = "NAIVE";
    config.detect_model = detect ? "d" : "";
    config.track_model = track ? "t" : "";
    config.keypoint_model = keypoint ? "k" : "";
    config.classify_model = classify ? "c" : "";
    return config;
}

// Keeps the item order, so one comparison covers which items survived, in which order, and how far
// the tracker moved them.
std::vector<float> Xs(const VQDetectCommonResultStruct& result) {
    std::vector<float> xs;
    for (const auto& item : result.items) {
        xs.push_back(item.frame.x);
    }
    return xs;
}

class DetectHandlerBaseTest : public ::testing::Test {
protected:
    // cv::Mat takes rows first: this frame is 64 wide and 48 high, as the size checks below
    // expect.
    const cv::Mat frame_ = cv::Mat(48, 64, CV_8UC4, cv::Scalar::all(0));
    TestHandler handler_;
};

TEST_F(DetectHandlerBaseTest, OptionZeroRunsEveryStageOnCallerAndDetectedItems) {
    ASSERT_EQ(handler_.SetupWithModelConfig(Config(true, true, true, true)), 0);
    handler_.detect().found_x = {5.0f};
    VQDetectCommonResultStruct result;
    result.orientation = VQ_ORIENTATION_90;
    result.items.emplace_back();
    result.items[0].frame.x = 1.0f;
    // If this point survived, the item would end with three x values against two y values and not
    // with a count of 2.
    result.items[0].point_x = {7.0f};
    ASSERT_EQ(handler_.Forward(frame_, &result, 0), 0);
    // The caller's item comes first and moves from 1 to 2; the detected one follows, from 5 to 6.
    EXPECT_EQ(Xs(result), (std::vector<float>{2.0f, 6.0f}));
    for (const auto& item : result.items) {
        EXPECT_EQ(item.pointsCount, 2);  // earlier points were reset first
        EXPECT_EQ(item.classifyName, "fist");
    }
    EXPECT_EQ(result.image_width, 64.0f);
    EXPECT_EQ(result.image_height, 48.0f);
    EXPECT_EQ(result.orientation, VQ_ORIENTATION_90);
    EXPECT_EQ(handler_.Forward(frame_, nullptr, 0), -101);
}

TEST_F(DetectHandlerBaseTest, OptionBitsSelectStages) {
    // No detect unit, option 4: key points only, on the caller's item.
    ASSERT_EQ(handler_.SetupWithModelConfig(Config(false, true, true, true)), 0);
    VQDetectCommonResultStruct result;
    result.items.emplace_back();
    result.items[0].frame.x = 3.0f;
    // x stays at 3 because option 4 leaves tracking out, although a track unit is installed.
    ASSERT_EQ(handler_.Forward(frame_, &result, 4), 0);
    EXPECT_EQ(Xs(result), (std::vector<float>{3.0f}));
    EXPECT_EQ(result.items[0].pointsCount, 2);
    EXPECT_EQ(handler_.track().calls, 0);
    EXPECT_EQ(handler_.classify().calls, 0);

    // Only detect and key points: option 15 skips the rest silently.
    TestHandler two;
    ASSERT_EQ(two.SetupWithModelConfig(Config(true, false, true, false)), 0);
    EXPECT_EQ(two.UnitCount(), 2);
    two.detect().found_x = {4.0f};
    VQDetectCommonResultStruct found;
    ASSERT_EQ(two.Forward(frame_, &found, 15), 0);
    ASSERT_EQ(found.items.size(), 1u);
    EXPECT_EQ(found.items[0].pointsCount, 2);
}

TEST_F(DetectHandlerBaseTest, DetectionFailureEmptiesTheResult) {
    ASSERT_EQ(handler_.SetupWithModelConfig(Config(true, true, false, false)), 0);
    handler_.detect().code = -110;
    VQDetectCommonResultStruct result;
    // Two caller items go in, and a detection failure removes them too. The image size is filled
    // in all the same, and tracking never starts.
    result.items.resize(2);
    EXPECT_EQ(handler_.Forward(frame_, &result, 15), -110);
    EXPECT_TRUE(result.items.empty());
    EXPECT_EQ(result.image_width, 64.0f);
    EXPECT_EQ(handler_.track().calls, 0);
}

TEST_F(DetectHandlerBaseTest, CachedResultStandsInForDetection) {
    DetectHandlerConfig config = Config(true, true, false, false);
    config.keep_last_result = true;
    ASSERT_EQ(handler_.SetupWithModelConfig(config), 0);
    handler_.detect().found_x = {10.0f};
    VQDetectCommonResultStruct result;
    // Detection gives 10 and tracking makes it 11, which is what the cache then holds. Option 14
    // leaves out the detection bit, but an empty cache forces a detection anyway.
    ASSERT_EQ(handler_.Forward(frame_, &result, 14), 0);  // empty cache: detects
    result.items.clear();
    ASSERT_EQ(handler_.Forward(frame_, &result, 14), 0);  // from the cache
    EXPECT_EQ(handler_.detect().calls, 1);
    // The cached 11 is tracked once more and becomes 12, without a second detection.
    EXPECT_EQ(Xs(result), (std::vector<float>{12.0f}));

    // Bit 1 detects in spite of the cache (caller's items kept too).
    ASSERT_EQ(handler_.Forward(frame_, &result, 15), 0);
    EXPECT_EQ(handler_.detect().calls, 2);
    EXPECT_EQ(Xs(result), (std::vector<float>{13.0f, 11.0f}));

    // A frame that loses every item empties the cache: the next one detects.
    handler_.track().fail_x = 13.0f;
    handler_.detect().found_x.clear();
    result.items.clear();
    ASSERT_EQ(handler_.Forward(frame_, &result, 14), 0);  // from the cache
    EXPECT_EQ(Xs(result), (std::vector<float>{12.0f}));
    // The only item left now fails as well, so both the result and the cache end up empty and the
    // next call has to detect.
    handler_.track().fail_x = 12.0f;
    EXPECT_EQ(handler_.Forward(frame_, &result, 14), -212);
    EXPECT_TRUE(result.items.empty());
    ASSERT_EQ(handler_.Forward(frame_, &result, 14), 0);
    EXPECT_EQ(handler_.detect().calls, 3);

    // CleanupCachedResultData forgets the cache; without the keep flag every frame detects.
    handler_.detect().found_x = {20.0f};
    // This is the fourth detection, since the previous one found nothing to cache. Its box would
    // serve the next frame if the cleanup did not discard it, which makes the fifth detection
    // necessary.
    ASSERT_EQ(handler_.Forward(frame_, &result, 14), 0);
    handler_.CleanupCachedResultData();
    VQDetectCommonResultStruct fresh;
    ASSERT_EQ(handler_.Forward(frame_, &fresh, 14), 0);
    EXPECT_EQ(handler_.detect().calls, 5);
    TestHandler forgetful;
    ASSERT_EQ(forgetful.SetupWithModelConfig(Config(true, false, false, false)), 0);
    forgetful.detect().found_x = {1.0f};
    for (int i = 0; i < 2; ++i) {
        VQDetectCommonResultStruct fresh;
        ASSERT_EQ(forgetful.Forward(frame_, &fresh, 14), 0);
    }
    EXPECT_EQ(forgetful.detect().calls, 2);
}

TEST_F(DetectHandlerBaseTest, ReturnsTheLastItemsCode) {
    ASSERT_EQ(handler_.SetupWithModelConfig(Config(true, true, false, true)), 0);
    handler_.detect().found_x = {1.0f, 2.0f};
    VQDetectCommonResultStruct result;
    handler_.track().fail_x = 2.0f;  // the last item is dropped, its code reported
    EXPECT_EQ(handler_.Forward(frame_, &result, 15), -212);
    EXPECT_EQ(Xs(result), (std::vector<float>{2.0f}));
    // Two boxes were detected but only one was classified: an item that the tracker loses does not
    // reach the later stages.
    EXPECT_EQ(handler_.classify().calls, 1);
    handler_.track().fail_x = 1.0f;  // an earlier failure is not reported
    result.items.clear();
    EXPECT_EQ(handler_.Forward(frame_, &result, 15), 0);
    EXPECT_EQ(Xs(result), (std::vector<float>{3.0f}));

    // A classify failure keeps the item without a name.
    handler_.track().fail_x = -1.0f;
    // Both items fail here, yet both stay in the result. Losing the track removes an item, a
    // failed classification does not.
    handler_.classify().code = -410;
    result.items.clear();
    EXPECT_EQ(handler_.Forward(frame_, &result, 15), -410);
    ASSERT_EQ(result.items.size(), 2u);
    EXPECT_EQ(result.items[1].classifyName, "");
    EXPECT_EQ(result.items[1].classifyConfidence, 0.0f);
    EXPECT_EQ(result.items[1].classifyType, "gesture");
}

TEST_F(DetectHandlerBaseTest, KeypointCountRule) {
    struct Case {
        int32_t keypoint_count;
        int xs, ys, unit_code;
        int code, points_count;
    };
    // A positive keypoint_count must be met exactly: 22 points against 23 give -303. With 0 any
    // length is accepted as long as both lists agree, so 5 and 5 pass but 5 and 4 do not. For -1
    // an empty result is fine. The unit's own failure code, -310, is passed on as it is.
    const Case cases[] = {
        {23, 23, 23, 0, 0, 23}, {23, 22, 22, 0, -303, 0}, {0, 5, 5, 0, 0, 5},
        {0, 5, 4, 0, -303, 0},  {-1, 0, 0, 0, 0, 0},      {23, 23, 23, -310, -310, 0},
    };
    for (const Case& c : cases) {
        TestHandler handler;
        DetectHandlerConfig config = Config(false, false, true, false);
        config.keypoint_count = c.keypoint_count;
        ASSERT_EQ(handler.SetupWithModelConfig(config), 0);
        handler.keypoint().xs = c.xs;
        handler.keypoint().ys = c.ys;
        handler.keypoint().code = c.unit_code;
        VQDetectCommonResultStruct result;
        result.items.resize(1);
        // A stale count of 99 shows that the handler rewrites the field in each case, to 0 on
        // failure. The item itself stays in the list.
        result.items[0].pointsCount = 99;
        EXPECT_EQ(handler.Forward(frame_, &result, 4), c.code) << c.keypoint_count << " " << c.xs;
        ASSERT_EQ(result.items.size(), 1u);
        EXPECT_EQ(result.items[0].pointsCount, c.points_count) << c.keypoint_count << " " << c.xs;
    }
}

TEST_F(DetectHandlerBaseTest, SetupOnTinyNetworks) {
    nimbo_test::ScratchDir dir;
    nimbo_test::TestGraphInterpreter graph;
    graph.AddInput("input", {1, 3, 32, 48});
    nimbo_test::AddConstantOutput(graph, "input", "out", {1, 2, 1, 1}, {0.0f, 1.0f});
    const auto files = nimbo_test::WriteTinyNetwork(graph, dir, "unit");
    // From here the hook calls the base version, so real units load the files; the accessors for
    // the fakes must not be used on this handler.
    handler_.use_fakes = false;

    DetectHandlerConfig config;
    config.device = "NAIVE";
    EXPECT_EQ(handler_.SetupWithModelConfig(config), -1);  // every path empty

    // A track unit alone does not make a loaded model.
    config.track_proto = files.proto;
    config.track_model = files.model;
    ASSERT_EQ(handler_.SetupWithModelConfig(config), 0);
    EXPECT_FALSE(handler_.ModelHadBeenLoaded());

    config.detect_proto = files.proto;
    config.detect_model = files.model;
    config.keep_last_result = true;
    // The track unit from the previous setup is kept and only the missing detect unit is created,
    // which makes two.
    ASSERT_EQ(handler_.SetupWithModelConfig(config), 0);  // adds the detect unit
    EXPECT_EQ(handler_.UnitCount(), 2);
    EXPECT_TRUE(handler_.ModelHadBeenLoaded());
    EXPECT_EQ(handler_.GetNetInputSize(), (std::array<int32_t, 4>{1, 3, 32, 48}));

    // The same configuration again creates nothing: every unit goes, -1.
    EXPECT_EQ(handler_.SetupWithModelConfig(config), -1);
    EXPECT_EQ(handler_.UnitCount(), 0);
    EXPECT_FALSE(handler_.ModelHadBeenLoaded());

    // A failing Init returns its code and deletes every unit, earlier ones too.
    ASSERT_EQ(handler_.SetupWithModelConfig(config), 0);
    config.classify_proto = dir.File("missing.proto");
    config.classify_model = dir.File("missing.model");
    // Detect and track units exist from the setup just above, but the missing classify files bring
    // the count down to 0 and not back to 2.
    EXPECT_EQ(handler_.SetupWithModelConfig(config), -23);
    EXPECT_EQ(handler_.UnitCount(), 0);
}

}  // namespace
}  // namespace vqailib
