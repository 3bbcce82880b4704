/*
 * Compares the fits that use the expression network with the plain landmark fit, record against
 * record. When the network is not ready or its output is too short, the deep call must equal the
 * plain fit; otherwise its outputs pass through a slot table and act as weight overrides. A handle
 * keeps data between calls, so compared results come from separate handles that have been through
 * the same number of fits. Records start from a known byte pattern, which reveals writes that
 * should not happen.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "3DDeepLib/VQFace3DKrn.h"
#include "3DFaceLib/BlendshapeSlots.h"
#include "3DFaceLib/FaceAlgorithm.h"
#include "3DFaceLib/dko_face3D.h"
#include "support/bundle_writer.h"
#include "support/expression_net.h"
#include "support/face3d_handle.h"
#include "support/face3d_landmarks.h"
#include "support/scratch_dir.h"

namespace {

using nimbo_test::Face3DHandle;
using nimbo_test::FilledFaceRecord;
using nimbo_test::SameFaceRecord;
using DeepOverrides = std::vector<std::pair<int, float>>;

// Network output i feeds this slot; slot 49 (tongueOut) has no output.
constexpr int kDeepSlotOfOutput[51] = {42, 51, 0,  34, 40, 45, 26, 18, 22, 37, 24, 30, 2,  39, 25, 8,  13,
                                       14, 3,  10, 41, 29, 36, 15, 28, 27, 47, 19, 43, 12, 17, 20, 44, 48,
                                       5,  46, 32, 38, 1,  11, 35, 21, 23, 6,  7,  33, 31, 4,  50, 9,  16};

// A face in a 1280 x 720 frame, in the 94-point layout the deep functions
// take, and a plain grey frame of four bytes per pixel.
class DkoFace3DDeepTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The bundle comes with placeholder network files, so a handle can be created while its
        // network stays unready.
        bundle_ = nimbo_test::WriteV3Bundle(dir_.Path());
        points_ = nimbo_test::Face94FromFace68(nimbo_test::ProjectBundleLandmarks({2.f, 6.f, 0.f, 5.f, 0.f, 500.f}));
        image_ = cv::Mat(720, 1280, CV_8UC4, cv::Scalar(150, 90, 200, 255));
    }

    // Replaces the placeholder network files with the tiny network; fails
    // unless a fresh handle loads it on the default device.
    testing::AssertionResult WriteNetwork(int outputs) {
        const nimbo_test::PackedNet net = nimbo_test::ExpressionNet(8, 12, outputs);
        if (!nimbo_test::WriteDeepFacePair(dir_.Path(), net, NIMBO_MODEL_KEY))
            return testing::AssertionFailure() << "network files not written";
        // Opens a handle to prove that the network loads. Without this, a network that failed to
        // load would quietly send the tests through the landmark fallback.
        Face3DHandle probe(bundle_.path);
        if (probe.created() != 0) return testing::AssertionFailure() << "handle creation gave " << probe.created();
        if (!probe.fitter().deep_face->ready) return testing::AssertionFailure() << "the network is not ready";
        return testing::AssertionSuccess();
    }

    // The reference fit. Its numeric settings must equal those in the deep calls, or the records
    // would differ for reasons unrelated to the network. Overrides are pairs of slot and weight.
    int Plain(Face3DHandle& h, vq_face_shape_3d& out, const DeepOverrides& overrides, bool postprocess) {
        return dko_dl_face3D_mesh_fitting_V3(h.get(), points_, image_.cols, image_.rows, 60.f, 4, out,
                                             VQFace3DExpressionLevelNormal, 1, overrides, postprocess);
    }

    nimbo_test::ScratchDir dir_;
    nimbo_test::WrittenBundle bundle_;
    std::vector<cv::Point2f> points_;
    cv::Mat image_;
};

TEST_F(DkoFace3DDeepTest, WithoutTheNetworkDeepFittingIsTheLevelOneFit) {
    Face3DHandle deep(bundle_.path), plain(bundle_.path);
    ASSERT_EQ(deep.created(), 0);
    ASSERT_FALSE(deep.fitter().deep_face->ready);  // placeholder files
    auto a = FilledFaceRecord(0), b = FilledFaceRecord(0);
    ASSERT_EQ(dko_dl_face3D_deep_fitting(deep.get(), points_, image_, 60.f, 4, *a, 1), 0);
    ASSERT_EQ(Plain(plain, *b, {}, false), 0);
    EXPECT_TRUE(SameFaceRecord(*a, *b));
    ASSERT_EQ(dko_dl_face3D_deep_pose(deep.get(), points_, image_, 60.f, 4, *a, 1), 0);
    // The plain handle is run a second time as well, so both handles carry the state of one
    // earlier fit into this comparison.
    ASSERT_EQ(Plain(plain, *b, {}, false), 0);
    EXPECT_TRUE(SameFaceRecord(*a, *b));
}

TEST_F(DkoFace3DDeepTest, RefusesImagesAndLayoutsItCannotRead) {
    Face3DHandle h(bundle_.path);
    ASSERT_EQ(h.created(), 0);
    const std::vector<cv::Point2f> p68 = nimbo_test::ProjectBundleLandmarks({0.f, 0.f, 0.f, 0.f, 0.f, 500.f});
    const cv::Mat bgr(720, 1280, CV_8UC3, cv::Scalar::all(100));
    // The members are references, so the points and images must be named objects that outlive the
    // loop.
    struct Case {
        const char* name;
        const std::vector<cv::Point2f>& points;
        const cv::Mat& image;
    };
    for (const Case& c : {Case{"three channels", points_, bgr}, Case{"68 points", p68, image_}}) {
        SCOPED_TRACE(c.name);
        auto record = FilledFaceRecord(0x33);
        testing::internal::CaptureStderr();
        EXPECT_EQ(dko_dl_face3D_deep_fitting(h.get(), c.points, c.image, 60.f, 0, *record, 1), -1);
        EXPECT_EQ(dko_dl_face3D_deep_exp(h.get(), c.points, c.image, 60.f, 0, *record, 1), -1);
        testing::internal::GetCapturedStderr();
        // The record still holds the 0x33 pattern, so the refused calls wrote nothing to it.
        EXPECT_TRUE(SameFaceRecord(*record, *FilledFaceRecord(0x33)));
    }
    auto record = FilledFaceRecord(0x33);
    testing::internal::CaptureStderr();
    EXPECT_EQ(dko_dl_face3D_deep_pose(h.get(), p68, image_, 60.f, 0, *record, 1), -1);
    testing::internal::GetCapturedStderr();
    // A refused call must not leave its points in the handle, where a later call could pick them
    // up.
    EXPECT_TRUE(h.fitter().last_points83.empty());
}

TEST_F(DkoFace3DDeepTest, NetworkWeightsOverrideEverySlotThroughTheSlotTable) {
    ASSERT_TRUE(WriteNetwork(52));
    Face3DHandle deep(bundle_.path), plain(bundle_.path), exp_only(bundle_.path), pose_only(bundle_.path);
    // The expected outputs come from the same network, fed with the fitter's own 83-point
    // conversion of the landmarks.
    const std::vector<float> o =
        deep.fitter().deep_face->forwardImageWithPoints(image_, deep.fitter().ConvertFacePts83(points_));
    ASSERT_EQ(o.size(), 52u);
    std::vector<float> w(52, 0.f);
    // Output 0 goes to slot 42 and output 2 to slot 0. Slot 49 receives nothing and keeps 0, and
    // the network's last output, 51, is not used.
    for (int i = 0; i < 51; ++i) w[size_t(kDeepSlotOfOutput[i])] = o[size_t(i)];
    DeepOverrides overrides;
    // Slots with weight 0 are listed too, so no slot is left to the landmark fit.
    for (int j = 0; j < 52; ++j) overrides.emplace_back(j, w[size_t(j)]);

    auto a = FilledFaceRecord(0), b = FilledFaceRecord(0);
    ASSERT_EQ(dko_dl_face3D_deep_fitting(deep.get(), points_, image_, 60.f, 4, *a, 1), 0);
    ASSERT_EQ(Plain(plain, *b, overrides, true), 0);
    EXPECT_TRUE(SameFaceRecord(*a, *b));
    for (int s = 0; s < 52; ++s) {
        const bool eye_look = std::strncmp(VQFace3D_slotName(s), "eyeLook", 7) == 0;
        // Postprocessing may change eyeLook slots and values outside 0 to 1, so they are skipped
        // here; the record comparison above covers them.
        if (!eye_look && w[size_t(s)] >= 0.f && w[size_t(s)] <= 1.f) {
            EXPECT_NEAR(a->blendshape_weights[s], w[size_t(s)], 1e-6f) << s;
        }
    }
    EXPECT_EQ(a->blendshape_weights[49], 0.f);

    // deep_exp writes the same weights and nothing else.
    auto c = FilledFaceRecord(0x7e), expected = FilledFaceRecord(0x7e);
    ASSERT_EQ(dko_dl_face3D_deep_exp(exp_only.get(), points_, image_, 60.f, 4, *c, 1), 0);
    // Only the weights are copied over the 0x7e pattern, so another byte changed by deep_exp would
    // show up as a difference.
    std::memcpy(expected->blendshape_weights, a->blendshape_weights, sizeof(a->blendshape_weights));
    EXPECT_TRUE(SameFaceRecord(*c, *expected));

    // deep_pose fits a neutral expression.
    ASSERT_EQ(dko_dl_face3D_deep_pose(pose_only.get(), points_, image_, 60.f, 4, *c, 1), 0);
    // The record held network weights before this call, so the zeros must have been written by it.
    for (float v : c->blendshape_weights) EXPECT_EQ(v, 0.f);
}

TEST_F(DkoFace3DDeepTest, ShortNetworkOutputFallsBackToTheLandmarkFit) {
    // The network loads and counts as ready, but 40 outputs cannot fill a table that reads 51. The
    // output is then dropped as a whole instead of being applied in part.
    ASSERT_TRUE(WriteNetwork(40));
    Face3DHandle deep(bundle_.path), plain(bundle_.path);
    auto a = FilledFaceRecord(0), b = FilledFaceRecord(0);
    ASSERT_EQ(dko_dl_face3D_deep_fitting(deep.get(), points_, image_, 60.f, 4, *a, 1), 0);
    ASSERT_EQ(Plain(plain, *b, {}, false), 0);
    EXPECT_TRUE(SameFaceRecord(*a, *b));
}

}  // namespace
