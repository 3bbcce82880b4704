/*
 * Exercises face alignment, tracking, 3D fitting and the face list helpers against fake libraries
 * that take scripted result codes and record what reached them. Tests built on the fixture call
 * the aligner and then compare its return code with the fake's counters, which tells an early
 * refusal from a failed library call. A 3D fit needs a successful Track on the same object first,
 * so the 3D tests run Track before Track3D. The last three tests use aligners with null handles,
 * because visibility averaging, sorting and cleanup work from plain arrays and rectangles alone.
 */
#include "sdk/detectors/face_alignmenter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/core.hpp>

#include "sdk/detectors/face_detector_feature.h"
#include "sdk/foundation/device_orientation.h"
#include "support/fake_face_libraries.h"

namespace {

using vqailib::FaceAlignmenter;
using vqailib::FaceDetectorFeature;
using vqailib::VQAffineTransform;

// Member order matters: `image` borrows the memory of `pixels`, and `face` holds pointers into
// `libs`. Both sources are declared first, so they are built before their users and destroyed
// after them.
struct AlignmenterFixture {
    nimbo_test::FakeFaceLibraries libs;
    cv::Mat pixels = cv::Mat(120, 160, CV_8UC4, cv::Scalar(1, 2, 3, 255));
    jx_image_t image{pixels.data, 160, 120, 0, 4};
    std::shared_ptr<FaceAlignmenter> face = std::make_shared<FaceAlignmenter>(
        reinterpret_cast<jx_face_alignment_handle_t*>(&libs.align_handle_storage), &libs.face3d_handle_storage,
        false);
    FaceDetectorFeature feature{1, 160, 120};

    explicit AlignmenterFixture(jx_rect_t rect = {20, 20, 40, 40}) {
        face->face_rect = rect;
        face->trace_id = 1;
    }
};

// Null handles are enough here, since the list helpers look at the rectangle and not at the
// libraries.
std::shared_ptr<FaceAlignmenter> AlignmenterAt(jx_rect_t rect) {
    auto f = std::make_shared<FaceAlignmenter>(nullptr, nullptr, false);
    f->face_rect = rect;
    return f;
}

// A rectangle 9 pixels wide is too narrow for Detect, which returns -30 before any library call.
// Track accepts the same rectangle and publishes its width unchanged, so a face that shrinks while
// being followed is not lost for its size.
TEST(FaceAlignmenterTest, NarrowRectangleRefusedByDetectButTracked) {
    AlignmenterFixture fx({20, 20, 9, 40});
    EXPECT_EQ(fx.face->Detect(fx.image, &fx.feature, VQAffineTransform()), -30);
    EXPECT_EQ(fx.libs.align_calls, 0);
    EXPECT_EQ(fx.face->Track(fx.image, &fx.feature, VQAffineTransform(), 0), 0);
    EXPECT_EQ(fx.libs.track_calls, 1);
    EXPECT_EQ(fx.feature.face_rect.width, 9);
}

TEST(FaceAlignmenterTest, DetectAndTrackRefuseMissingInputs) {
    AlignmenterFixture fx;
    // The struct copy shares the pixels but has its own data pointer, so clearing it leaves the
    // fixture's image usable for the calls below.
    jx_image_t no_pixels = fx.image;
    no_pixels.data = nullptr;
    EXPECT_EQ(fx.face->Detect(no_pixels, &fx.feature, VQAffineTransform()), -30);
    EXPECT_EQ(fx.face->Track(fx.image, nullptr, VQAffineTransform(), 0), -30);
    FaceAlignmenter unset(nullptr, nullptr, false);
    unset.face_rect = {0, 0, 40, 40};
    EXPECT_EQ(unset.Detect(fx.image, &fx.feature, VQAffineTransform()), -30);
    // Matrix forms: 2 channels and 16-bit pixels have no library format.
    EXPECT_EQ(fx.face->Detect(cv::Mat(10, 10, CV_8UC2), &fx.feature, VQAffineTransform()), -30);
    EXPECT_EQ(fx.face->Track(cv::Mat(10, 10, CV_16UC4), &fx.feature, VQAffineTransform(), 0), -30);
    // A sum of zero shows that every refusal above came before the library was reached, and not
    // from a library error.
    EXPECT_EQ(fx.libs.align_calls + fx.libs.track_calls, 0);
    // With valid input the library's own code comes back as it is, not folded into -30. The matrix
    // form must also have translated CV_8UC4 to format 4 on the way.
    fx.libs.align_result = -111;
    EXPECT_EQ(fx.face->Detect(fx.pixels, &fx.feature, VQAffineTransform()), -111);
    EXPECT_EQ(fx.libs.last_image.format, 4);
}

// The last argument of Track is how many failures in a row are tolerated. With 2, the scripted
// failures give 0, 0 and then -10000 on the third. The success after that clears the count, so the
// final failure is the first of a new run and gives 0 again.
TEST(FaceAlignmenterTest, TrackToleratesFailuresThenReturnsTheCode) {
    AlignmenterFixture fx;
    fx.libs.track_results = {0, -10000, -10000, -10000, 0, -10000};
    const VQAffineTransform id;
    EXPECT_EQ(fx.face->Track(fx.image, &fx.feature, id, 2), 0);
    const float first_x = fx.feature.points256[200][0];
    // Spoiling a published point shows that a tolerated failure writes the last good points out
    // again, rather than just leaving the feature untouched.
    fx.feature.points256[200][0] = -1.0f;
    EXPECT_EQ(fx.face->Track(fx.image, &fx.feature, id, 2), 0);
    EXPECT_FLOAT_EQ(fx.feature.points256[200][0], first_x);  // republished
    EXPECT_EQ(fx.face->Track(fx.image, &fx.feature, id, 2), 0);
    EXPECT_EQ(fx.face->Track(fx.image, &fx.feature, id, 2), -10000);
    EXPECT_EQ(fx.face->Track(fx.image, &fx.feature, id, 2), 0);  // success resets the count
    EXPECT_EQ(fx.face->Track(fx.image, &fx.feature, id, 2), 0);
}

TEST(FaceAlignmenterTest, Track3DPreconditionsAndFieldOfView) {
    AlignmenterFixture fx;
    // No Track has succeeded yet, so there are no points to fit and the code is -20.
    EXPECT_EQ(fx.face->Track3D(fx.image, &fx.feature, 60.0f, VQFace3DExpressionLevelNormal, 1, false), -20);
    // This aligner can track but has no 3D handle. Track must succeed first, otherwise the missing
    // points would be reported in place of the missing handle.
    FaceAlignmenter no3d(reinterpret_cast<jx_face_alignment_handle_t*>(&fx.libs.align_handle_storage), nullptr,
                         false);
    no3d.face_rect = {20, 20, 40, 40};
    ASSERT_EQ(no3d.Track(fx.image, &fx.feature, VQAffineTransform(), 0), 0);
    EXPECT_EQ(no3d.Track3D(fx.image, &fx.feature, 60.0f, VQFace3DExpressionLevelNormal, 1, false), -1);

    ASSERT_EQ(fx.face->Track(fx.image, &fx.feature, VQAffineTransform(), 0), 0);
    jx_image_t gray = fx.image;
    // The image-based fit, chosen by the last argument, refuses this pixel format.
    gray.format = 2;
    EXPECT_EQ(fx.face->Track3D(gray, &fx.feature, 60.0f, VQFace3DExpressionLevelNormal, 1, true), -1);
    // A field of view of 1 degree or less is replaced by 60, while 45 below goes through
    // unchanged. The fit also receives the image size, 160 x 120.
    for (float fov : {1.0f, 0.0f, -5.0f}) {
        ASSERT_EQ(fx.face->Track3D(fx.image, &fx.feature, fov, VQFace3DExpressionLevelNormal, 1, false), 0);
        EXPECT_FLOAT_EQ(fx.libs.last_fov, 60.0f);
    }
    ASSERT_EQ(fx.face->Track3D(fx.image, &fx.feature, 45.0f, VQFace3DExpressionLevelNormal, 1, false), 0);
    EXPECT_FLOAT_EQ(fx.libs.last_fov, 45.0f);
    EXPECT_EQ(fx.libs.last_fit_width, 160);
    EXPECT_EQ(fx.libs.last_fit_height, 120);
}

TEST(FaceAlignmenterTest, Track3DWritesPoseAndRecords) {
    AlignmenterFixture fx;
    ASSERT_EQ(fx.face->Track(fx.image, &fx.feature, VQAffineTransform(), 0), 0);
    fx.face->build_perspective = true;
    ASSERT_EQ(fx.face->Track3D(fx.image, &fx.feature, 60.0f, VQFace3DExpressionLevelNormal, 1, false), 0);
    // The feature gets all three angles in degrees with the library's sign flipped.
    EXPECT_FLOAT_EQ(fx.feature.pitch, -10.0f);
    EXPECT_FLOAT_EQ(fx.feature.yaw, -20.0f);
    EXPECT_FLOAT_EQ(fx.feature.roll, -30.0f);
    EXPECT_FLOAT_EQ(fx.feature.euler[1], -20.0f);
    ASSERT_TRUE(fx.feature.perspective);
    EXPECT_FLOAT_EQ(fx.feature.perspective->roll, -30.0f);
    const float rad = 3.14159265f / 180.0f;
    const VQAIFace3DResult& r = *fx.feature.face3d;
    // The 3D record holds radians, and its first angle has the opposite sign to the feature's
    // pitch: 10 degrees is about +0.1745 here against -10 there. The other two keep the feature's
    // sign, so -20 degrees becomes about -0.349.
    EXPECT_NEAR(r.euler[0], 10.0f * rad, 1e-6);
    EXPECT_NEAR(r.euler[1], -20.0f * rad, 1e-6);
    EXPECT_NEAR(r.euler[2], -30.0f * rad, 1e-6);
    EXPECT_EQ(r.vertex_count, 2459u);
    // Vertices are stored as three floats each, so the last float of 2459 vertices is at index 3 *
    // 2458 + 2 = 7376. Checking that one shows the copy reached the end.
    EXPECT_FLOAT_EQ(r.vertices[3 * 2458 + 2], 3 * 2458 + 2);
    EXPECT_FLOAT_EQ(r.pose_values[1], 5.0f);
    EXPECT_TRUE(r.kiss);

    // Switching the option off must also clear the perspective record left by the previous fit, or
    // callers would read an outdated pose.
    fx.face->build_perspective = false;
    // The changed angle makes this fit's pitch -99, so the check after the failed fit can tell the
    // latest good pose from the first one, -10.
    fx.libs.pose[0] = 99.0f;
    ASSERT_EQ(fx.face->Track3D(fx.image, &fx.feature, 60.0f, VQFace3DExpressionLevelNormal, 1, false), 0);
    EXPECT_FALSE(fx.feature.perspective);

    fx.libs.fit_result = -1;
    EXPECT_EQ(fx.face->Track3D(fx.image, &fx.feature, 60.0f, VQFace3DExpressionLevelNormal, 1, false), -1);
    EXPECT_FLOAT_EQ(fx.feature.pitch, -99.0f);  // unchanged by the failed fit
}

// The image-based fit crops the alignment image, so the points it gets must
// be in that image's pixels even when the results are turned and shifted.
TEST(FaceAlignmenterTest, DeepFitGetsAlignmentImageCoordinates) {
    AlignmenterFixture fx;
    fx.face->half_pixel_shift = true;
    // 159 and 119 are the last column and row of the 160 x 120 image, the extents that the turn is
    // computed over.
    const VQAffineTransform turn =
        vqailib::ComputeFaceTransform(vqailib::ComputeReverseOrientation(vqailib::DeviceOrientation(3)), 159, 119);
    ASSERT_EQ(fx.face->Track(fx.image, &fx.feature, turn, 0), 0);
    ASSERT_EQ(fx.face->Track3D(fx.image, &fx.feature, 60.0f, VQFace3DExpressionLevelNormal, 1, true), 0);
    ASSERT_EQ(fx.libs.last_fit_points.size(), 83u);
    // The face rectangle covers 20 to 60 on both axes. The 0.1 margin allows for rounding but is
    // smaller than the half-pixel shift, so a shift left in the points could show.
    for (const cv::Point2f& p : fx.libs.last_fit_points) {
        EXPECT_GE(p.x, 19.9f);
        EXPECT_LE(p.x, 60.1f);
        EXPECT_GE(p.y, 19.9f);
        EXPECT_LE(p.y, 60.1f);
    }
    EXPECT_EQ(fx.libs.deep_calls, 1);
}

// With a limit of 5 the history holds six older ratios, and the current one makes seven. After
// enough zeros, one full ratio therefore averages (6 * 0 + 1) / 7.
TEST(FaceAlignmenterTest, VisibilityAveragesTheLastSevenRatios) {
    FaceAlignmenter face(nullptr, nullptr, false);
    std::vector<float> history;
    const float all[4] = {1, 1, 1, 1};
    const float none[4] = {0.7f, 0, 0, 0};  // 0.7 is not above the threshold
    EXPECT_FLOAT_EQ(face.updateHighVisPtRatioWithPartData(all, 4, 0.7f, &history, 5), 1.0f);
    for (int i = 0; i < 6; ++i) face.updateHighVisPtRatioWithPartData(none, 4, 0.7f, &history, 5);
    EXPECT_EQ(history.size(), 6u);
    // Seven ratios seen: one 1, six 0; the next one (0) pushes the 1 out.
    EXPECT_FLOAT_EQ(face.updateHighVisPtRatioWithPartData(none, 4, 0.7f, &history, 5), 0.0f);
    EXPECT_FLOAT_EQ(face.updateHighVisPtRatioWithPartData(all, 4, 0.7f, &history, 5), 1.0f / 7.0f);
    // A null array or a zero count gives 0 at once, whatever the history holds.
    EXPECT_FLOAT_EQ(face.updateHighVisPtRatioWithPartData(nullptr, 4, 0.7f, &history, 5), 0.0f);
    EXPECT_FLOAT_EQ(face.updateHighVisPtRatioWithPartData(all, 0, 0.7f, &history, 5), 0.0f);
}

// The result has one slot per rectangle, followed by the faces that found no place. Face a lies
// wholly in rect 1 (share 1.0) and beats b, whose 50 of 100 columns give 0.5 there. That leaves b
// its equal share in rect 2. Nothing covers rect 0, so its slot is null, and the face without area
// goes to the end: 3 + 1 = 4.
TEST(FaceAlignmenterTest, SortListPlacesBestCoveringFaces) {
    auto a = AlignmenterAt({100, 0, 100, 100});   // all inside rect 1
    auto b = AlignmenterAt({150, 0, 100, 100});   // half in rect 1, half in rect 2
    auto zero = AlignmenterAt({0, 0, 0, 0});      // no area: covers nothing
    const std::vector<jx_rect_t> rects = {{1000, 1000, 50, 50}, {100, 0, 100, 100}, {200, 0, 100, 100}};
    const auto sorted = vqailib::VQSortListByRectIOU({a, b, zero}, rects);
    ASSERT_EQ(sorted.size(), 4u);
    EXPECT_EQ(sorted[0], nullptr);
    EXPECT_EQ(sorted[1], a);
    EXPECT_EQ(sorted[2], b);
    EXPECT_EQ(sorted[3], zero);
    EXPECT_EQ(vqailib::VQSortListByRectIOU({a}, {}).size(), 1u);
    EXPECT_EQ(vqailib::VQSortListByRectIOU({}, rects).size(), 3u);
}

// Faces and features are paired by index, so dropping a face must drop the feature at the same
// index. One of the two equal rectangles goes, which leaves 4 - 1 = 3 faces and moves f2 to index
// 1. The feature list may be shorter than the face list, and the face without area does not count
// as covered.
TEST(FaceAlignmenterTest, CleanupInsetFacesDropsCoveredOnes) {
    std::vector<std::shared_ptr<FaceAlignmenter>> faces = {
        AlignmenterAt({0, 0, 50, 50}), AlignmenterAt({0, 0, 50, 50}), AlignmenterAt({200, 0, 50, 50}),
        AlignmenterAt({0, 0, 0, 0})};
    auto f0 = std::make_shared<FaceDetectorFeature>(1, 10, 10);
    auto f1 = std::make_shared<FaceDetectorFeature>(2, 10, 10);
    auto f2 = std::make_shared<FaceDetectorFeature>(3, 10, 10);
    std::vector<std::shared_ptr<FaceDetectorFeature>> features = {f0, f1, f2};
    EXPECT_EQ(vqailib::CleanupAllInsetFeatures(&faces, &features, 0.9f), 3);
    ASSERT_EQ(features.size(), 2u);
    EXPECT_EQ(features[1], f2);
    EXPECT_EQ(faces[1]->face_rect.x, 200);
}

}  // namespace
