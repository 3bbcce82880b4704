/*
 * Drives the C interface of the face aligner end to end over fixture networks, then checks the
 * helpers under it: the keep-or-drop rules, the record layout, the similarity estimate and the
 * gray conversion. Aligning is stateless, while tracking keeps one state per face id in the
 * handle, together with a call counter that ages faces out. The tests read and alter that state
 * directly, so they depend on the handle's fields as well as on its functions. Result records
 * start from a known byte pattern, which makes unwanted writes visible.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <thread>
#include <vector>

#include "face_alignment/face_track_rules.h"
#include "face_alignment/jx_face_alignment_handle.h"
#include "face_alignment/similarity_transform.h"
#include "krn/core/mat.h"
#include "support/alignment_model_dir.h"
#include "support/face_shapes.h"
#include "support/scratch_dir.h"

// Handles over the fixture networks and a flat 320 x 240 frame in every
// pixel format.
class FaceTrackingTest : public testing::Test {
protected:
    // The fixture keeps ownership: the returned pointer is borrowed and must not be destroyed by a
    // test. The handle is recorded even when creation failed, so a null can reach the caller.
    jx_face_alignment_handle_t* MakeHandle(const nimbo_test::AlignmentModelDir& layout) {
        nimbo_test::ScratchDir dir;
        EXPECT_TRUE(nimbo_test::WriteAlignmentModelDir(dir.Path(), layout, nimbo_test::BuiltInAlignmentKey()));
        jx_face_alignment_handle_t* handle = nullptr;
        EXPECT_EQ(jx_face_alignment_create_handle(&handle, dir.Path().c_str(), nimbo_test::kAlignmentConfigName), 0);
        handles_.push_back(handle);
        return handle;
    }
    // Runs after each test, also when an ASSERT left the body early, so no test needs its own
    // cleanup.
    ~FaceTrackingTest() override {
        for (jx_face_alignment_handle_t* handle : handles_) {
            jx_face_alignment_destroy_handle(handle);
        }
    }
    // The image points into pixels_, so the next call may move or overwrite the bytes of an
    // earlier frame; only the latest frame should be in use.
    jx_image_t Frame(int32_t format) {
        // Bytes per pixel, indexed by format, with 3 for formats outside the table. The doubling
        // below leaves room for the half-size chroma plane of formats 6 and 7: they need 1.5 bytes
        // per pixel and get 2.
        const int bytes[8] = {3, 3, 1, 3, 4, 4, 1, 1};
        pixels_.assign(static_cast<size_t>(320 * 240) * (format >= 0 && format < 8 ? bytes[format] : 3) * 2, 128);
        return jx_image_t{pixels_.data(), 320, 240, 0, format};
    }
    // Sets every byte of the record, so a memcmp against a second filled record reveals whether a
    // call wrote anything.
    static jx_face_shape_t Filled() {
        jx_face_shape_t shape;
        std::memset(&shape, 0x5a, sizeof(shape));
        return shape;
    }

    // Lies wholly inside the 320 x 240 frame: x runs from 100 to 220 and y from 60 to 180.
    const jx_rect_t rect_{100, 60, 120, 120};
    std::vector<jx_face_alignment_handle_t*> handles_;
    std::vector<uint8_t> pixels_;
};

TEST_F(FaceTrackingTest, AlignsInSparseAndDenseMode) {
    jx_face_alignment_handle_t* sparse = MakeHandle(nimbo_test::FaceAlignmentModelDir(false));
    jx_face_alignment_handle_t* dense = MakeHandle(nimbo_test::FaceAlignmentModelDir(true));
    struct Case {
        jx_face_alignment_handle_t* handle;
        int32_t format;
        int code;
        int32_t first_count;
    };
    const Case cases[] = {
        {sparse, 0, 0, 24},
        {sparse, 1, 0, 24},
        {sparse, 2, 0, 24},
        {sparse, 4, 0, 24},
        {sparse, 5, 0, 24},
        {sparse, 6, 0, 24},
        {sparse, 7, 0, 24},
        {dense, 4, 0, 24},
        {dense, 0, 0, 24},
        // The dense network refuses gray and NV sources.
        {dense, 2, -110, 0},
        {dense, 6, -110, 0},
        {dense, 3, -110, 0},
        {sparse, 8, -110, 0},
        {sparse, -1, -110, 0},
    };
    for (const Case& c : cases) {
        // Both records start from the same pattern, so the byte comparison at the end of the loop
        // also holds for bytes the call leaves alone.
        jx_face_shape_t first = Filled(), second = Filled();
        const jx_face_shape_t untouched = Filled();
        testing::internal::CaptureStdout();
        EXPECT_EQ(jx_face_alignment_align(c.handle, rect_, &first, Frame(c.format)), c.code) << c.format;
        testing::internal::GetCapturedStdout();
        // A refused format must leave the caller's record exactly as it was, not partly filled.
        if (c.code != 0) {
            EXPECT_EQ(std::memcmp(&first, &untouched, sizeof(first)), 0) << c.format;
            continue;
        }
        EXPECT_EQ(first.counts[0], c.first_count);
        // The logistic function of 4, about 0.982. Other tests rely on it being high enough to
        // accept a new face, yet below 1.
        EXPECT_NEAR(first.score, 1.0 / (1.0 + std::exp(-4.0)), 1e-6);
        for (int k = 0; k < 256; ++k) {
            ASSERT_TRUE(std::isfinite(first.points[k][0]) && std::isfinite(first.points[k][1])) << k;
        }
        // The face lands on the rectangle: the contour's lowest point near
        // its bottom edge.
        EXPECT_NEAR(first.points[174 + 20][1], rect_.y + rect_.height, 0.35 * rect_.height) << c.format;
        // Nothing is kept: a second call gives the same record.
        ASSERT_EQ(jx_face_alignment_align(c.handle, rect_, &second, Frame(c.format)), 0);
        EXPECT_EQ(std::memcmp(&first, &second, sizeof(first)), 0) << c.format;
    }
    // Aligning leaves no entry behind, however many calls were made; faces are stored by tracking.
    EXPECT_TRUE(sparse->faces.empty());
}

TEST_F(FaceTrackingTest, TracksKnownFacesAndForgetsStaleOnes) {
    jx_face_alignment_handle_t* handle = MakeHandle(nimbo_test::FaceAlignmentModelDir(true));
    jx_face_shape_t result = Filled();
    // Format 3 on a new id: nothing stored, result untouched.
    const jx_face_shape_t untouched = Filled();
    EXPECT_EQ(jx_face_alignment_track(handle, 5, rect_, &result, Frame(3)), -110);
    EXPECT_EQ(std::memcmp(&result, &untouched, sizeof(result)), 0);
    EXPECT_TRUE(handle->faces.empty());

    // The id is still unknown after the refused call, so this one takes the rectangle and creates
    // the stored state.
    ASSERT_EQ(jx_face_alignment_track(handle, 5, rect_, &result, Frame(4)), 0);
    ASSERT_EQ(handle->faces.count(5), 1u);
    EXPECT_EQ(handle->faces.at(5).previous_shape.size(), 256u);
    // Known: the rectangle is not used.
    ASSERT_EQ(jx_face_alignment_track(handle, 5, jx_rect_t{0, 0, 0, 0}, &result, Frame(4)), 0);
    // 34 marks a full record; a reduced one has 6 in this place.
    EXPECT_EQ(result.counts[6], 34);
    // A reduced face under the dense handle.
    ASSERT_EQ(jx_face_alignment_set_face_mode(handle, 5, 1), 0);
    ASSERT_EQ(jx_face_alignment_track(handle, 5, rect_, &result, Frame(4)), 0);
    EXPECT_EQ(result.counts[0], 8);

    // A face not tracked during the last 1024 calls takes the new-face path.
    handle->track_calls += 1023;
    ASSERT_EQ(jx_face_alignment_track(handle, 6, rect_, &result, Frame(4)), 0);
    EXPECT_EQ(handle->faces.count(5), 1u);
    // One more simulated call and the real one below carry face 5 past the limit. Face 6 was
    // tracked a moment ago and survives the same sweep.
    handle->track_calls += 1;
    ASSERT_EQ(jx_face_alignment_track(handle, 6, rect_, &result, Frame(4)), 0);
    EXPECT_EQ(handle->faces.count(5), 0u);
    EXPECT_EQ(handle->faces.count(6), 1u);

    // A drop writes the result and forgets the face.
    ASSERT_EQ(jx_face_alignment_set_threshold(handle, 1.0f), 0);
    // Refilled so that the count checked below can only come from the dropping call, not from an
    // earlier result.
    result = Filled();
    EXPECT_EQ(jx_face_alignment_track(handle, 6, rect_, &result, Frame(4)), -10000);
    EXPECT_EQ(result.counts[0], 24);
    EXPECT_EQ(handle->faces.count(6), 0u);
    // Accepted under the very threshold that dropped face 6: the configured threshold applies to
    // known faces, and KeepNewFace takes no such argument.
    ASSERT_EQ(jx_face_alignment_track(handle, 7, rect_, &result, Frame(4)), 0);
    EXPECT_EQ(jx_face_alignment_reset(handle), 0);
    EXPECT_TRUE(handle->faces.empty());
}

// Nulls for the handle or the result give -99, missing pixels -111 and unusable dimensions -110.
// Callers can tell these apart, so the codes are part of the contract.
TEST_F(FaceTrackingTest, RefusesNullsAndUnusableImages) {
    jx_face_alignment_handle_t* handle = MakeHandle(nimbo_test::FaceAlignmentModelDir(false));
    jx_face_shape_t result = Filled();
    const jx_image_t frame = Frame(4);
    EXPECT_EQ(jx_face_alignment_align(nullptr, rect_, &result, frame), -99);
    EXPECT_EQ(jx_face_alignment_track(nullptr, 1, rect_, &result, frame), -99);
    EXPECT_EQ(jx_face_alignment_set_threshold(nullptr, 0.5f), -99);
    EXPECT_EQ(jx_face_alignment_set_mode(nullptr, 1), -99);
    EXPECT_EQ(jx_face_alignment_set_merge_mode(nullptr, 1), -99);
    EXPECT_EQ(jx_face_alignment_set_face_mode(nullptr, 1, 1), -99);
    EXPECT_EQ(jx_face_alignment_reset(nullptr), -99);
    EXPECT_EQ(jx_face_alignment_align(handle, rect_, nullptr, frame), -99);
    struct Case {
        jx_image_t image;
        int code;
    };
    // The last two rows have an odd width with format 6 and an odd height with format 7. Chroma in
    // these layouts covers blocks of 2 x 2 pixels, so both dimensions must be even.
    const Case cases[] = {
        {jx_image_t{nullptr, 320, 240, 0, 4}, -111},    {jx_image_t{frame.data, 0, 240, 0, 4}, -110},
        {jx_image_t{frame.data, 320, -1, 0, 4}, -110},  {jx_image_t{frame.data, 319, 240, 0, 6}, -110},
        {jx_image_t{frame.data, 320, 239, 0, 7}, -110},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jx_face_alignment_align(handle, rect_, &result, c.image), c.code);
        // Tracking gives the same code as aligning, and id 1 must not be registered by a call that
        // failed.
        EXPECT_EQ(jx_face_alignment_track(handle, 1, rect_, &result, c.image), c.code);
    }
    EXPECT_TRUE(handle->faces.empty());
}

TEST_F(FaceTrackingTest, SettersSteerModesAndFaces) {
    jx_face_alignment_handle_t* handle = MakeHandle(nimbo_test::FaceAlignmentModelDir(true));
    struct ThresholdCase {
        float value;
        int code;
    };
    // Both ends of the range are allowed. NaN needs its own row because it compares false with
    // everything: a test for "below 0 or above 1" would let it through.
    const ThresholdCase thresholds[] = {
        {1.0f, 0}, {0.0f, 0}, {1.0001f, -1}, {-0.0001f, -1}, {std::numeric_limits<float>::quiet_NaN(), -1}};
    for (const ThresholdCase& c : thresholds) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(jx_face_alignment_set_threshold(handle, c.value), c.code) << c.value;
        const std::string log = testing::internal::GetCapturedStdout();
        if (c.code != 0) {
            // rfind with position 0 is a prefix test; it leaves open how the refused value is
            // printed after the colon.
            EXPECT_EQ(log.rfind("[E/JXFaceAlignment] [jx_face_alignment_set_threshold] out of confidence threshold "
                                "range: ",
                                0),
                      0u)
                << log;
        }
    }
    // 0.0 was the last accepted value, and the three refusals after it must not have replaced it.
    EXPECT_EQ(handle->confidence_threshold, 0.0f);

    // The state is planted by hand, so the setters can be checked without running a network.
    handle->faces.emplace(3, FaceTrackState(2));
    FaceTrackState& face = handle->faces.at(3);
    // Makes both vectors non-empty, so that a later empty one proves a setter cleared it. It has
    // to run again after each clearing.
    auto mark = [&] {
        face.dense_similarity = {1, 2, 3, 4, 5, 6};
        face.sparse_similarity = {1, 2, 3, 4, 5, 6};
    };
    mark();
    EXPECT_EQ(jx_face_alignment_set_mode(handle, 2), 0);  // unchanged: nothing cleared
    EXPECT_EQ(face.dense_similarity.size(), 6u);
    testing::internal::CaptureStdout();
    EXPECT_EQ(jx_face_alignment_set_mode(handle, 5), -2);  // refused, yet a change: cleared
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(face.dense_similarity.empty());
    // A mode change discards only the dense similarity; the sparse one remains usable.
    EXPECT_EQ(face.sparse_similarity.size(), 6u);
    mark();
    EXPECT_EQ(jx_face_alignment_set_merge_mode(handle, 2), 0);
    EXPECT_TRUE(face.dense_similarity.empty());
    // Clearing the dense similarity does not reset the mode of the face itself.
    EXPECT_EQ(face.mode, 2);

    EXPECT_EQ(jx_face_alignment_set_face_mode(handle, 3, 0), 0);
    EXPECT_EQ(face.mode, 0);
    // With the handle lowered to mode 1, a single face can no longer ask for mode 2, which is the
    // first refusal below. The second has a mode that fits, but an id that is not stored.
    EXPECT_EQ(jx_face_alignment_set_mode(handle, 1), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(jx_face_alignment_set_face_mode(handle, 3, 2), -1);
    EXPECT_EQ(jx_face_alignment_set_face_mode(handle, 4, 1), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[E/JXFaceAlignment] [jx_face_alignment_set_face_mode] global face mode: 1, can't match new mode: 2\n"
              "[E/JXFaceAlignment] [jx_face_alignment_set_face_mode] not found face id: 4\n");
}

TEST_F(FaceTrackingTest, NetworkOutputsMustBeComplete) {
    struct Case {
        const char* network;
        int output;  // index of the output to resize
        int size;
        const char* line;
    };
    // A size above 0 resizes the chosen output, which gives the "wrong num" message. Size 0 takes
    // the expected output away, which gives the "missing" message.
    const Case cases[] = {
        {"sparse5p", 0, 12, "[E/JXFaceAlignment] [AlignFaceSparse5p] get wrong num of model output: 12\n"},
        {"sparse", 1, 116, "[E/JXFaceAlignment] [AlignFaceSparse] get wrong num of model output: 116\n"},
        {"sparse", 1, 0, "[E/JXFaceAlignment] [AlignFaceSparse] model output of 117 values missing\n"},
        {"dense", 0, 0, "[E/JXFaceAlignment] [AlignFaceDense] model output of 316 values missing\n"},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so the damage done for one row does not carry over to the
        // next.
        nimbo_test::AlignmentModelDir layout = nimbo_test::FaceAlignmentModelDir(true);
        auto& outputs = layout.networks[c.network].outputs;
        if (c.size == 0) {
            // The expected output gives way to one with another name and 158 values. For "sparse"
            // that entry is then removed as well, so the network has one output fewer; for "dense"
            // the odd output stays.
            outputs[c.output] = {"other", std::vector<float>(158, 1.0f)};
            if (std::string(c.network) == "sparse") {
                outputs.erase(outputs.begin() + c.output);
            }
        } else {
            outputs[c.output].second.resize(c.size, 0.0f);
        }
        jx_face_alignment_handle_t* handle = MakeHandle(layout);
        ASSERT_NE(handle, nullptr);
        jx_face_shape_t result = Filled();
        testing::internal::CaptureStdout();
        EXPECT_EQ(jx_face_alignment_align(handle, rect_, &result, Frame(4)), -1) << c.line;
        // The match is exact, so the call must stop at the first bad network: a further message
        // from a later stage would fail the test.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    }
}

TEST(FaceTrackRules, KeepOrDrop) {
    struct NewCase {
        float score;
        int low;
        int outside;
        bool kept;
    };
    // Full result: 256 points, occlusion = low / 216.
    const NewCase new_cases[] = {
        {0.92f, 108, 102, true}, {0.92f, 109, 102, false}, {0.92f, 108, 103, false}, {0.9199f, 108, 102, false}};
    for (const NewCase& c : new_cases) {
        EXPECT_EQ(KeepNewFace(c.score, static_cast<float>(c.low) / 216.0f, c.outside, 256), c.kept) << c.low;
    }
    struct KnownCase {
        int low;
        int kept_points;
        size_t n;
        bool kept;
    };
    // A known face may be far more occluded than a new one. 194 / 216 is about 0.898 and is kept,
    // 195 / 216 about 0.903 and is dropped; the reduced record behaves alike with 106 / 118
    // (0.898) and 107 / 118 (0.907).
    const KnownCase known_cases[] = {
        {194, 216, 256, true}, {195, 216, 256, false}, {106, 118, 130, true}, {107, 118, 130, false}};
    for (const KnownCase& c : known_cases) {
        const float occlusion = static_cast<float>(c.low) / static_cast<float>(c.kept_points);
        EXPECT_EQ(KeepKnownFace(0.88f, 0.88f, occlusion, 0, c.n), c.kept) << c.low;
    }
    // A score equal to the threshold was kept above, so the comparison includes equality and only
    // a lower score drops the face.
    EXPECT_FALSE(KeepKnownFace(0.8799f, 0.88f, 0.0f, 0, 256));
    // 205 of 256 points is about 0.801, too many outside even for a known face.
    EXPECT_FALSE(KeepKnownFace(0.9f, 0.88f, 0.0f, 205, 256));
    // The border itself counts as outside: x = 0, x = 99 and y = 49 are the three hits in a 100 x
    // 50 image, while 0.5 on either axis is inside.
    EXPECT_EQ(CountOutsidePoints({{0.0f, 5.0f}, {99.0f, 5.0f}, {0.5f, 5.0f}, {5.0f, 49.0f}, {5.0f, 0.5f}}, 100, 50), 3);
}

TEST(FaceTrackRules, FillsReducedAndFullRecords) {
    std::vector<cv::Point2f> points;
    std::vector<float> visibility;
    // Each value encodes its source index (x = k, y = 1000 + k, visibility = k / 1000), so a slot
    // in the record tells which input point landed there.
    for (int k = 0; k < 130; ++k) {
        points.emplace_back(static_cast<float>(k), 1000.0f + static_cast<float>(k));
        visibility.push_back(static_cast<float>(k) / 1000.0f);
    }
    jx_face_shape_t shape;
    std::memset(&shape, 0x5a, sizeof(shape));
    const float untouched = shape.points[8][0];
    FillFaceShape(points, visibility, &shape);
    EXPECT_EQ(std::vector<int32_t>(shape.counts, shape.counts + 7), (std::vector<int32_t>{8, 8, 22, 22, 41, 7, 6}));
    // Reduced points are spread over the slots of the full layout: source 8 goes to slot 16, and
    // sources 124 to 129 go to slots 222 to 227. Slots without a source, such as 8 and 228, keep
    // their old bytes.
    EXPECT_EQ(shape.points[16][0], 8.0f);
    EXPECT_EQ(shape.points[222][1], 1124.0f);
    EXPECT_EQ(shape.visibility[215], 0.117f);
    EXPECT_EQ(shape.points[8][0], untouched);
    EXPECT_EQ(shape.points[228][0], untouched);

    // resize keeps the first 130 points and appends (7, 8). With 256 points slot 8 now takes
    // source 8, and the last slot shows the appended value.
    points.resize(256, cv::Point2f(7.0f, 8.0f));
    visibility.resize(256, 0.5f);
    FillFaceShape(points, visibility, &shape);
    EXPECT_EQ(shape.counts[3], 72);
    EXPECT_EQ(shape.points[8][0], 8.0f);
    EXPECT_EQ(shape.points[255][1], 8.0f);
}

TEST(SimilarityTransformEstimate, MatchesAnExactSimilarity) {
    const std::vector<cv::Point2f> reference = {
        {-1.2f, -0.8f}, {1.1f, -0.7f}, {0.1f, 0.2f}, {-0.7f, 1.0f}, {0.7f, 0.9f}};
    for (double angle : {-90.0, -30.0, 30.0, 90.0}) {
        for (double scale : {0.5, 3.0}) {
            const double r = angle * CV_PI / 180.0;
            std::vector<cv::Point2f> points;
            for (const cv::Point2f& q : reference) {
                // The points are the reference rotated, scaled and shifted by (40, -7), so the
                // estimate has to find the inverse, which leads from the points back to the
                // reference.
                points.emplace_back(static_cast<float>(scale * (std::cos(r) * q.x - std::sin(r) * q.y) + 40.0),
                                    static_cast<float>(scale * (std::sin(r) * q.x + std::cos(r) * q.y) - 7.0));
            }
            // Normalise the reference as the engine does.
            cv::Point2f mean(0.0f, 0.0f);
            for (const cv::Point2f& q : reference) mean += q * 0.2f;
            double squares = 0.0;
            std::vector<cv::Point2f> normalised;
            for (const cv::Point2f& q : reference) {
                normalised.push_back(q - mean);
                squares += (q - mean).dot(q - mean);
            }
            // Root mean square over the ten coordinates of five points. The estimator receives it
            // with the mean, since it needs both to undo the normalisation.
            const float rms = static_cast<float>(std::sqrt(squares / 10.0));
            for (cv::Point2f& q : normalised) q *= 1.0f / rms;
            JXAffineTransform m;
            ASSERT_EQ(EstimateSimilarityTransform(points, normalised, mean, m, rms), 0);
            const cv::Mat expected = cv::estimateAffinePartial2D(points, reference);
            // Listed row by row to match OpenCV's 2 x 3 matrix: index 4 is e, at row 1, column 1.
            const float got[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
            for (int i = 0; i < 6; ++i) {
                EXPECT_NEAR(got[i], expected.at<double>(i / 3, i % 3), 1e-3) << angle << " " << scale << " " << i;
            }
        }
    }
    // Five coinciding points have no spread, so no scale or angle can be derived. The call must
    // report that and leave the output transform alone.
    JXAffineTransform untouched{2, 0, 0, 0, 2, 0};
    EXPECT_EQ(
        EstimateSimilarityTransform(std::vector<cv::Point2f>(5, cv::Point2f(3, 3)), reference, {0, 0}, untouched, 1.0f),
        -1);
    EXPECT_EQ(untouched.a, 2.0f);
}

TEST_F(FaceTrackingTest, ConvertsEachFormatToGray) {
    jx_face_alignment_handle_t* handle = MakeHandle(nimbo_test::FaceAlignmentModelDir(false));
    JXFaceAlignment& engine = *handle->alignment;
    cv::Mat bgra(48, 64, CV_8UC4);
    cv::randu(bgra, cv::Scalar::all(0), cv::Scalar::all(255));
    cv::Mat expected;
    cv::cvtColor(bgra, expected, cv::COLOR_BGRA2GRAY);
    struct Case {
        int32_t format;
        int conversion;  // from BGRA to the format's layout
    };
    // The sources derive from one random BGRA image, so a single expected gray image serves each
    // row. -1 means the bytes are already in the format's layout.
    const Case cases[] = {{0, cv::COLOR_BGRA2BGR}, {1, cv::COLOR_BGRA2RGB}, {4, -1}, {5, cv::COLOR_BGRA2RGBA}};
    for (const Case& c : cases) {
        cv::Mat source = bgra.clone();
        if (c.conversion >= 0) {
            cv::cvtColor(bgra, source, c.conversion);
        }
        const jx_image_t image{source.data, 64, 48, 0, c.format};
        krni::Mat gray(krni::DEVICE_ARM, krni::NGRAY, {1, source.channels(), 48, 64});
        ASSERT_EQ(engine.ConvertToGray(gray, image), 0) << c.format;
        const cv::Mat got(48, 64, CV_8UC1, gray.GetData());
        // One gray level of difference is allowed for rounding in the two conversions.
        EXPECT_LE(cv::norm(got, expected, cv::NORM_INF), 1.0) << c.format;
    }
    // Gray, NV21 and NV12: views of the caller's bytes.
    std::vector<uint8_t> bytes(64 * 48 * 3 / 2, 7);
    for (int32_t format : {2, 6, 7}) {
        krni::Mat gray(krni::DEVICE_ARM, krni::NGRAY, {1, 3, 48, 64});
        ASSERT_EQ(engine.ConvertToGray(gray, jx_image_t{bytes.data(), 64, 48, 0, format}), 0);
        EXPECT_EQ(gray.GetData(), bytes.data());
        // The matrix came in with three channels; the conversion replaces its shape as well as its
        // data pointer.
        EXPECT_EQ(gray.GetDims(), (krni::DimsVector{1, 1, 48, 64}));
    }
    for (int32_t format : {3, 8, -1}) {
        krni::Mat gray(krni::DEVICE_ARM, krni::NGRAY, {1, 3, 48, 64});
        void* before = gray.GetData();
        EXPECT_EQ(engine.ConvertToGray(gray, jx_image_t{bytes.data(), 64, 48, 0, format}), -110);
        EXPECT_EQ(gray.GetData(), before);
    }
}

TEST_F(FaceTrackingTest, TwoThreadsTrackOnTwoHandles) {
    jx_face_alignment_handle_t* handles[2] = {MakeHandle(nimbo_test::FaceAlignmentModelDir(true)),
                                              MakeHandle(nimbo_test::FaceAlignmentModelDir(false))};
    const jx_image_t frame = Frame(4);
    jx_face_shape_t alone;
    // Taken before the threads start, as the reference for the result under concurrency.
    ASSERT_EQ(jx_face_alignment_align(handles[0], rect_, &alone, frame), 0);
    int failures[2] = {0, 0};
    jx_face_shape_t last[2];
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        // t is captured by value because the loop changes it while threads run. Each thread writes
        // only its own handle, failure count and record; the frame is shared but not modified
        // here.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 12; ++i) {
                failures[t] += jx_face_alignment_track(handles[t], 1, rect_, &last[t], frame) != 0;
                failures[t] += jx_face_alignment_align(handles[t], rect_, &last[t], frame) != 0;
            }
        });
    }
    // Joining comes before the checks: only then may the main thread read the counts and records
    // without a race.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures[0] + failures[1], 0);
    // The last call of each thread was an align: the same as alone.
    EXPECT_EQ(std::memcmp(&last[0], &alone, sizeof(alone)), 0);
    EXPECT_EQ(last[1].counts[0], 24);
}
