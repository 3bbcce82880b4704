/*
 * Drives the face pipeline from configuration to sorted rectangles, mostly with scripted steps in
 * place of the networks. Setup checks the version and then loads a detection unit and a
 * verification unit. Detect checks the frame, passes the pixel order to both units, gets boxes
 * from the detection step, lets the verifier judge them, and adds the survivors to the caller's
 * list, largest first. Negative codes tell the failures apart: -22 for bad input or version, -30
 * for a detector that is not ready, -1000 for a network that does not load. Detection errors end
 * the call, while verifier errors merely skip the filtering.
 */
#include "sdk/detectors/face_unit_pipeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "sdk/detectors/detect_face_cls.h"
#include "sdk/detectors/detect_face_unit.h"
#include "sdk/foundation/detect_common_item_params.h"
#include "support/key_point_capture.h"
#include "support/scratch_dir.h"
#include "support/tiny_network.h"

namespace vqailib {
namespace {

using FaceBoxes = std::vector<DetectItemBaseFrame>;

// Units that show their input conversion and lists.
class InspectableFaceUnit : public DetectFaceUnit {
public:
    // Detect sets this flag from the pixel format it is given, so it shows what the last call
    // passed on.
    bool Reversed() const { return input_convert_param_.reverse_channel; }
    const krni::MatConvertParam& Conversion() const { return input_convert_param_; }
    uint64_t MaxDetections() const { return max_detections_; }
};

// Deriving from the real unit gives access to its inherited members, and SetUnits can still take
// the object as a DetectFaceCls.
class InspectableFaceCls : public DetectFaceCls {
public:
    bool Reversed() const { return input_convert_param_.reverse_channel; }
    const std::vector<std::string>& Labels() const { return labels_; }
    uint64_t MaxResults() const { return max_results_; }
};

// Boxes in the order given, whatever the frame.
FaceUnitPipeline::DetectFunction ScriptedFaceBoxes(const FaceBoxes& boxes) {
    // The boxes are captured by value because the function outlives the caller's list. Assigning
    // to the output replaces what it held.
    return [boxes](const cv::Mat&, FaceBoxes* out) {
        *out = boxes;
        return 0;
    };
}

// A pipeline with uninitialised units (a verifier that answers -32) and the
// given detection step.
struct ScriptedFacePipeline {
    explicit ScriptedFacePipeline(const FaceBoxes& boxes) {
        auto unit = std::make_unique<InspectableFaceUnit>();
        auto cls = std::make_unique<InspectableFaceCls>();
        // The raw pointers are taken before the moves, which leave unit and cls empty. The
        // pipeline owns the units from then on, so the pointers are good only while it keeps them.
        detect_unit = unit.get();
        verify_unit = cls.get();
        pipeline.SetUnits(std::move(unit), std::move(cls));
        pipeline.SetDetectFunction(ScriptedFaceBoxes(boxes));
    }
    FaceUnitPipeline pipeline;
    InspectableFaceUnit* detect_unit;
    InspectableFaceCls* verify_unit;
};

const cv::Mat& FaceFrame() {
    // cv::Mat takes rows first, so this is 640 wide and 480 high with four channels. The frame is
    // built once and shared, so tests must not write to it.
    static const cv::Mat frame(480, 640, CV_8UC4, cv::Scalar(90, 100, 110, 255));
    return frame;
}

std::string FaceDetectorConfig(const std::string& version) {
    // The version goes in unchanged, so a test can supply one that Setup must refuse. The file
    // names match the "det" and "cls" networks written below.
    return "version=" + version + "\nproto1=det.proto\nmodel1=det.model\nproto2=cls.proto\nmodel2=cls.model\n";
}

// The detection network of a 640 x 480 frame (input 128 x 96, 6900 priors)
// with one face on the coarsest level, and a verifier that says "face" (0.7).
void WriteFaceDetectorNetworks(const nimbo_test::ScratchDir& dir, size_t face_prior) {
    constexpr int kPriors = 6900;
    // Each prior has two scores, and the second is the face score, so prior p uses index 2p + 1.
    // Every other score stays 0, which leaves one candidate. face_prior must be below 6900.
    std::vector<float> scores(2 * kPriors, 0.0f);
    scores[2 * face_prior + 1] = 0.9f;
    nimbo_test::TestGraphInterpreter detector;
    detector.AddInput("input", {1, 3, 96, 128});
    nimbo_test::AddConstantOutput(detector, "input", "366", {1, kPriors, 2, 1}, scores);
    // The four box offsets of each prior are zero, so the detected box is the prior itself and its
    // position can be worked out by hand.
    nimbo_test::AddConstantOutput(detector, "input", "367", {1, kPriors, 4, 1}, std::vector<float>(4 * kPriors, 0.0f));
    nimbo_test::WriteTinyNetwork(detector, dir, "det");
    nimbo_test::TestGraphInterpreter verifier;
    verifier.AddInput("input", {1, 3, 24, 24});
    nimbo_test::AddConstantOutput(verifier, "input", "164", {1, 4, 1, 1}, {0, 0, 0, 0});
    // Index 1 is the face label, and its 0.7 is above the verifier's threshold of 0.5.
    nimbo_test::AddConstantOutput(verifier, "input", "165", {1, 2, 1, 1}, {0.3f, 0.7f});
    nimbo_test::WriteTinyNetwork(verifier, dir, "cls");
}

TEST(FaceUnitPipelineTest, VersionIsCheckedBeforeAnyUnitIsMade) {
    // The number is read from the start of the text and whatever follows is ignored, so "600abc"
    // and a trailing carriage return pass. "6OO" has letters after the 6 and reads as 6, and an
    // empty text gives no match.
    const std::map<std::string, bool> versions = {{"600", true},  {"600\r", true}, {"0600", true}, {"600abc", true},
                                                  {"601", false}, {"", false},     {"6OO", false}, {"-600", false}};
    for (const auto& version : versions) {
        EXPECT_EQ(FaceUnitPipeline::CheckSetupParams({{"version", version.first}}), version.second) << version.first;
    }
    EXPECT_FALSE(FaceUnitPipeline::CheckSetupParams({}));

    nimbo_test::ScratchDir dir;
    dir.Write("config.ini", FaceDetectorConfig("601"));
    // The capture must exist before Setup runs, or the message would be missed.
    nimbo_test::KeyPointCapture log;
    FaceUnitPipeline pipeline;
    // The network files are not written here. Getting -22 and not -1000 shows that the version is
    // checked before loading starts.
    EXPECT_EQ(pipeline.Setup(dir.Path(), "config.ini"), -22);
    EXPECT_TRUE(log.Contains("[NimboAI] [face] face sdk version error : 601 / 600\n"));
    // Like a detector that did not load.
    std::vector<jx_rect_t> rects;
    EXPECT_EQ(pipeline.Detect(FaceFrame(), &rects, VQ_FORMAT_BGRA), -30);
    EXPECT_TRUE(rects.empty());
    // No configuration at all.
    EXPECT_EQ(pipeline.Setup(dir.Path() + "/missing", "config.ini"), -22);
}

TEST(FaceUnitPipelineTest, NetworkThatFailsToLoadGivesMinus1000) {
    nimbo_test::ScratchDir dir;
    // This provides det.proto, so just the weights file named in the configuration below is
    // missing.
    WriteFaceDetectorNetworks(dir, 0);
    nimbo_test::KeyPointCapture log;
    FaceUnitPipeline pipeline;
    // A CRLF file: "600\r" still reads 600; the weights file is missing.
    dir.Write("config.ini", "version=600\r\nproto1=det.proto\nmodel1=none.model\n");
    // The caller's trailing slash is not doubled: the log shows a single one, as it does in the
    // last test, where the path is passed without it. Callers get the general -1000, and the
    // loader's own -25 appears only in the log.
    EXPECT_EQ(pipeline.Setup(dir.Path() + "/", "config.ini"), -1000);
    EXPECT_TRUE(log.Contains("[face] Create uint failed：" + dir.Path() + "/ -25\n"));
}

TEST(FaceUnitPipelineTest, VerifiedBoxesLargestFirst) {
    ScriptedFacePipeline scripted({{1, 2, 10.9f, 20.2f, 0.9f},
                                   {50, 60, 30, 30, 0.8f},
                                   {5, 5, 40, 40, 0.7f},
                                   {7, 7, 20, 10, 0.6f},
                                   {9, 9, 10, 20, 0.5f}});
    // The verifier rejects the box at x 50 and scores the last one 0.5.
    std::vector<VQDetectCommonItemParams> seen;
    scripted.pipeline.SetVerifyFunction([&seen](const cv::Mat&, VQDetectCommonItemParams* item) {
        // The item is copied before it is changed, so the list shows what the pipeline handed
        // over.
        seen.push_back(*item);
        item->index = item->frame.x == 50 ? 0 : 1;
        // An answer of exactly 0.5 still passes. This line and the one above read frame.x, so they
        // have to run before the frame is overwritten.
        item->classifyConfidence = item->frame.x == 9 ? 0.5f : 0.9f;
        item->frame = DetectItemBaseFrame{1000, 1000, 1, 1, 1};  // the refined box is not used
        return 0;
    });
    // Detect adds to the list it is given, and this entry is sorted in with the new ones.
    std::vector<jx_rect_t> rects = {{0, 0, 15, 15}};
    ASSERT_EQ(scripted.pipeline.Detect(FaceFrame(), &rects, VQ_FORMAT_BGRA), 0);
    // All five boxes reach the verifier, in detector order. Sorting happens afterwards.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[1].frame.x, 50.0f);
    EXPECT_EQ(seen[1].image_width, 640.0f);
    EXPECT_EQ(seen[1].image_height, 480.0f);
    // Areas 1600, 225 (already listed), 200, 200, 200 in detector order.
    const std::vector<std::vector<int>> expected = {
        {5, 5, 40, 40}, {0, 0, 15, 15}, {1, 2, 10, 20}, {7, 7, 20, 10}, {9, 9, 10, 20}};
    ASSERT_EQ(rects.size(), expected.size());
    // The three entries of area 200 keep their detector order, so the sort must be stable. The
    // first box, 10.9 by 20.2, is listed as 10 by 20.
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ((std::vector<int>{rects[i].x, rects[i].y, rects[i].width, rects[i].height}), expected[i]) << i;
    }
}

TEST(FaceUnitPipelineTest, FailingVerifierKeepsEveryBox) {
    // The installed verifier is not initialised: it answers -32.
    ScriptedFacePipeline scripted({{1, 1, 4, 4, 0.9f}, {2, 2, 8, 8, 0.8f}});
    std::vector<jx_rect_t> rects;
    // An error from the verifier is not passed on: Detect returns 0 and keeps both boxes, the one
    // of area 64 ahead of the one of area 16.
    ASSERT_EQ(scripted.pipeline.Detect(FaceFrame(), &rects, VQ_FORMAT_BGRA), 0);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].width, 8);

    // One failure among passes abandons the verification of all of them.
    int calls = 0;
    // Index 0 would reject both boxes, but the second call fails with -102. The first box's
    // rejection is then dropped as well, and both remain.
    scripted.pipeline.SetVerifyFunction([&calls](const cv::Mat&, VQDetectCommonItemParams* item) {
        item->index = 0;
        return ++calls == 2 ? -102 : 0;
    });
    // Without clearing, the two rectangles of the first call would be counted again.
    rects.clear();
    ASSERT_EQ(scripted.pipeline.Detect(FaceFrame(), &rects, VQ_FORMAT_BGRA), 0);
    EXPECT_EQ(rects.size(), 2u);
}

TEST(FaceUnitPipelineTest, FrameChecksAndDetectorErrors) {
    ScriptedFacePipeline scripted({{1, 1, 4, 4, 0.9f}});
    std::vector<jx_rect_t> rects;
    // Three channels are refused even though the format says BGR, so the frame itself has to have
    // four.
    EXPECT_EQ(scripted.pipeline.Detect(cv::Mat(48, 64, CV_8UC3), &rects, VQ_FORMAT_BGR), -22);
    EXPECT_EQ(scripted.pipeline.Detect(cv::Mat(), &rects, VQ_FORMAT_BGRA), -22);
    EXPECT_EQ(scripted.pipeline.Detect(FaceFrame(), nullptr, VQ_FORMAT_BGRA), -22);
    EXPECT_TRUE(rects.empty());

    // The step leaves a box behind and then fails. Its code is returned as it is, and the box must
    // not reach the caller.
    scripted.pipeline.SetDetectFunction([](const cv::Mat&, FaceBoxes* boxes) {
        boxes->push_back({1, 1, 4, 4, 0.9f});
        return -101;
    });
    EXPECT_EQ(scripted.pipeline.Detect(FaceFrame(), &rects, VQ_FORMAT_BGRA), -101);
    EXPECT_TRUE(rects.empty());

    // The default step on a unit without a network.
    scripted.pipeline.SetDetectFunction(nullptr);
    EXPECT_EQ(scripted.pipeline.Detect(FaceFrame(), &rects, VQ_FORMAT_BGRA), -30);
    EXPECT_EQ(scripted.pipeline.DspInit("/tmp"), -30);
    FaceBoxes boxes;
    EXPECT_EQ(scripted.pipeline.DspFaceDetect(FaceFrame(), &boxes), -30);

    // Without units.
    EXPECT_EQ(scripted.pipeline.Cleanup(), 0);
    EXPECT_EQ(scripted.pipeline.Detect(FaceFrame(), &rects, VQ_FORMAT_BGRA), -30);
    EXPECT_EQ(scripted.pipeline.CpuFaceDetect(FaceFrame(), &boxes), -30);
}

TEST(FaceUnitPipelineTest, PixelFormatSetsTheReverseFlagOnBothUnits) {
    // Even with no box to verify, the verifier gets its flag. The BGRA call afterwards shows that
    // the flag is also cleared again, not just set.
    ScriptedFacePipeline scripted({});
    std::vector<jx_rect_t> rects;
    ASSERT_EQ(scripted.pipeline.Detect(FaceFrame(), &rects, VQ_FORMAT_RGBA), 0);
    EXPECT_TRUE(scripted.detect_unit->Reversed());
    EXPECT_TRUE(scripted.verify_unit->Reversed());
    ASSERT_EQ(scripted.pipeline.Detect(FaceFrame(), &rects, VQ_FORMAT_BGRA), 0);
    EXPECT_FALSE(scripted.detect_unit->Reversed());
    EXPECT_FALSE(scripted.verify_unit->Reversed());
}

TEST(FaceUnitPipelineTest, UnitSettings) {
    InspectableFaceUnit unit;
    EXPECT_EQ(unit.MaxDetections(), 6u);
    // The hexadecimal literal is an exact float of about 0.0039216, close to 1 / 255, so a byte
    // value of 255 scales to about 1.
    EXPECT_EQ(unit.Conversion().scale, std::vector<float>(4, 0x1.0101p-8f));
    EXPECT_EQ(unit.Conversion().bias, std::vector<float>(4, 0.0f));
    // A 640 x 480 frame runs at 128 x 96: 32 x 24 cells with four centres and
    // two sizes, then 16 x 12, 8 x 6 and 4 x 3 cells with three sizes.
    EXPECT_EQ(unit.PriorCount(128, 96), 6144u + 576u + 144u + 36u);
    std::vector<float> priors(4 * 6900);
    unit.GetNet1Priors({{32, 24}, {16, 12}, {8, 6}, {4, 3}}, {128, 96}, &priors);
    // Each prior is centre x, centre y, width and height as fractions of the input. The first has
    // its centre at pixel (1, 1), giving 1 / 128 and 1 / 96, and a size of 5 pixels, giving 5 /
    // 128 and 5 / 96.
    EXPECT_FLOAT_EQ(priors[0], 0.0078125f);
    EXPECT_NEAR(priors[1], 0.0104167f, 1e-6);
    EXPECT_FLOAT_EQ(priors[2], 0.0390625f);
    EXPECT_NEAR(priors[3], 0.0520833f, 1e-6);
    // The last prior: the coarsest level's last cell, size 96.
    EXPECT_FLOAT_EQ(priors[4 * 6899], 3.5f / 4.0f);
    // The width is 96 / 128 = 0.75.
    EXPECT_FLOAT_EQ(priors[4 * 6899 + 2], 0.75f);

    InspectableFaceCls cls;
    // The order matters, because the verifier's result index points into this list: 0 rejects a
    // box and 1 accepts it.
    EXPECT_EQ(cls.Labels(), (std::vector<std::string>{"nonface", "face"}));
    EXPECT_EQ(cls.MaxResults(), 5u);
    EXPECT_EQ(cls.ScoreThreshold(), 0.5f);
}

// The one test on the pipeline's own device (the ARM-style device).
TEST(FaceUnitPipelineTest, SmokeOnTheDefaultDevice) {
    nimbo_test::ScratchDir dir;
    // Coarsest level, cell (1, 1), size 64: a 320-pixel square at (80, 80).
    WriteFaceDetectorNetworks(dir, 6144 + 576 + 144 + 15);
    dir.Write("config.ini", FaceDetectorConfig("600"));
    FaceUnitPipeline pipeline;
    ASSERT_EQ(pipeline.Setup(dir.Path(), "config.ini"), 0);
    std::vector<jx_rect_t> rects;
    ASSERT_EQ(pipeline.Detect(FaceFrame(), &rects, VQ_FORMAT_BGRA), 0);
    ASSERT_EQ(rects.size(), 1u);
    // One pixel of tolerance allows for float rounding before the coordinates are cut to integers.
    EXPECT_NEAR(rects[0].x, 80, 1);
    EXPECT_NEAR(rects[0].y, 80, 1);
    EXPECT_NEAR(rects[0].width, 320, 1);
    EXPECT_NEAR(rects[0].height, 320, 1);

    // The verifier's files missing.
    nimbo_test::KeyPointCapture log;
    dir.Write("config.ini", "version=600\nproto1=det.proto\nmodel1=det.model\nproto2=none.proto\n");
    // Setup runs again on a pipeline that already works. The detector's files still load, so the
    // -23 in the log belongs to the verifier's missing proto file, unlike the -25 for missing
    // weights.
    EXPECT_EQ(pipeline.Setup(dir.Path(), "config.ini"), -1000);
    EXPECT_TRUE(log.Contains("[face] Create cls failed：" + dir.Path() + "/ -23\n"));
}

}  // namespace
}  // namespace vqailib
