/*
 * Checks that face records, system face angles and the per-frame result answer with exact expected
 * values. In the numbered shapes slot k sits at (k, 1000 + k) with visibility k / 1000, so an
 * expected number names the slot it came from. UpdateFaceShape turns such a shape into rectangles
 * and the 256, 94 and 83 point sets; ApplyTransform then moves what is stored, so it needs that
 * earlier call. System faces take a separate path, where roll angles give a preferred orientation
 * for the frame. The result's indexed reads hand over to the face in that slot.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "sdk/detectors/face_detect_result.h"
#include "sdk/detectors/face_detector_feature.h"
#include "sdk/detectors/system_face_info.h"
#include "support/face_shapes.h"

namespace vqailib {
namespace {

using nimbo_test::kDenseShapeCounts;
using nimbo_test::kSparseShapeCounts;
using nimbo_test::NumberedFaceShape;

// The flag is set along with the angle. A default SystemFaceInfo, which gets neither, yields
// VQ_ORIENTATION_UNKNOWN.
SystemFaceInfo RolledSystemFace(float roll) {
    SystemFaceInfo face;
    face.has_roll_angle = true;
    face.roll_angle = roll;
    return face;
}

TEST(FaceDetectorFeatureTest, StartsEmptyAndAnswersForItself) {
    FaceDetectorFeature face(7, 640.0f, 480.0f);
    EXPECT_EQ(face.cls_type_, kFeatureDataTag);
    EXPECT_EQ(face.GetTraceId(), 7);
    EXPECT_EQ(face.GetImageSize(3).x, 640.0f);
    EXPECT_EQ(face.age, -1);
    EXPECT_EQ(face.gender, -1);
    EXPECT_FALSE(face.has_outline);
    EXPECT_FALSE(face.has_points256);
    EXPECT_FALSE(face.perspective);
    ASSERT_TRUE(face.face3d);
    EXPECT_EQ(face.face3d->vertex_count, 0u);
    // This is the last float of the buffer, at three floats per vertex. The storage has its full
    // size and reads as zero there even while vertex_count is 0.
    EXPECT_EQ(face.face3d->vertices[3 * kVQAIFace3DVertexCount - 1], 0.0f);
    EXPECT_EQ(face.GetFeatureCount(), 1u);
    // The record is its own single feature, so index 5, past the count of 1, still gives the
    // record itself.
    EXPECT_EQ(face.GetFeatureAtIndex(5), &face);
    // The count is 256 even before has_points256 is set; a caller needs that flag to know whether
    // the list has been filled.
    EXPECT_EQ(face.GetPointsCount(0), 256u);
    EXPECT_EQ(face.GetPoint4fList(0), nullptr);
    EXPECT_EQ(face.GetPoint2fList(0), face.points256);
    EXPECT_EQ(face.GetOrientation(), VQ_ORIENTATION_UP);
}

TEST(FaceDetectorFeatureTest, DenseShapeFillsRectanglesAndAllPointSets) {
    FaceDetectorFeature face(1, 640.0f, 480.0f);
    jx_face_shape_t shape = NumberedFaceShape(kDenseShapeCounts);
    // Slots 32 to 55 hold the first eye, which would give x 32 and width 23. With slot 32 moved to
    // 40.7, slot 33 is the leftmost, hence x 33 and width 55 - 33 = 22 below.
    shape.points[32][0] = 40.7f;  // first eye spans x 33..55 then
    face.UpdateFaceShape(&shape, false);
    EXPECT_TRUE(face.has_points256);
    EXPECT_TRUE(face.has_outline);
    EXPECT_TRUE(face.Outlined());
    // Union of eight groups: slots 0..221, group 6 left out.
    EXPECT_EQ(face.frame.x, 0.0f);
    EXPECT_EQ(face.frame.w, 221.0f);
    // The bounds are kept twice, as floats in frame and as integers in face_rect. Here y runs from
    // 1000 to 1221, so the height is 221.
    EXPECT_EQ(face.face_rect.y, 1000);
    EXPECT_EQ(face.face_rect.height, 221);
    EXPECT_EQ(face.left_eye_rect.x, 33);
    EXPECT_EQ(face.left_eye_rect.width, 22);
    EXPECT_EQ(face.right_eye_rect.x, 56);
    EXPECT_EQ(face.mouth_rect.x, 102);
    // The mouth covers slots 102 to 173, and 173 - 102 = 71.
    EXPECT_EQ(face.mouth_rect.width, 71);
    EXPECT_EQ(face.GetFrame(0).h, 221.0f);
    EXPECT_EQ(face.points256[255][0], 255.0f);
    EXPECT_EQ(face.visibility256[200], 0.2f);
    // Output 7 of the 94 comes from slot 14, because a dense eyebrow is sampled at every second
    // slot.
    EXPECT_EQ(face.points94[7][0], 14.0f);
    // The 83 points follow from the 94.
    EXPECT_EQ(face.points83[1][0], face.points94[69][0]);

    // Half-pixel centres move the points, not the rectangles.
    FaceDetectorFeature shifted(1, 640.0f, 480.0f);
    // Passing true adds 0.5 to both coordinates of a stored point: slot 100 gives x 100.5 and slot
    // 14 gives y 1014.5. Rectangles are measured on the unshifted shape and visibility is not a
    // position, so these match the first record.
    shifted.UpdateFaceShape(&shape, true);
    EXPECT_EQ(shifted.face_rect.x, face.face_rect.x);
    EXPECT_EQ(shifted.frame.w, face.frame.w);
    EXPECT_EQ(shifted.points256[100][0], 100.5f);
    EXPECT_EQ(shifted.points94[7][1], 1014.5f);
    EXPECT_EQ(shifted.visibility94[7], face.visibility94[7]);

    // A null shape changes nothing.
    shifted.UpdateFaceShape(nullptr, true);
    EXPECT_EQ(shifted.points256[100][0], 100.5f);
}

TEST(FaceDetectorFeatureTest, SparseAndEmptyShapes) {
    FaceDetectorFeature face(1, 640.0f, 480.0f);
    const jx_face_shape_t sparse = NumberedFaceShape(kSparseShapeCounts);
    face.UpdateFaceShape(&sparse, false);
    EXPECT_FALSE(face.has_points256);
    // The sparse layout has no slot for this output, so it is the midpoint of slots 88 and 89.
    EXPECT_FLOAT_EQ(face.points94[37][0], 88.5f);

    // All points at the origin: no outline.
    jx_face_shape_t zero{};
    // Copying just the counts gives a dense layout whose coordinates are all 0. The counts alone
    // make has_points256 true, while the outline depends on the coordinates, so the two flags part
    // here.
    for (int i = 0; i < 7; ++i) {
        zero.counts[i] = kDenseShapeCounts[i];
    }
    face.UpdateFaceShape(&zero, false);
    EXPECT_FALSE(face.has_outline);
    EXPECT_FALSE(face.Outlined());
    EXPECT_TRUE(face.has_points256);
}

TEST(FaceDetectorFeatureTest, ApplyTransformTurnsEverything) {
    FaceDetectorFeature face(1, 640.0f, 480.0f);
    const jx_face_shape_t shape = NumberedFaceShape(kDenseShapeCounts);
    face.UpdateFaceShape(&shape, false);
    face.roll = 10.0f;
    // A new record has no perspective object, so one is attached to reach that branch. Its own
    // roll is not set here, yet it must end at the same -80 as the face's.
    face.perspective = std::make_shared<VQAIFaceFeaturePerspective>();
    // A quarter turn: (x, y) -> (-y + 480, x).
    const VQAffineTransform quarter(0, 1, -1, 0, 480, 0);
    // The turn takes 90 degrees off the roll, 10 - 90 = -80. The last two arguments are the new
    // image size.
    face.ApplyTransform(quarter, 0.0f, 640.0f);
    EXPECT_FLOAT_EQ(face.roll, -80.0f);
    EXPECT_FLOAT_EQ(face.perspective->roll, -80.0f);
    EXPECT_EQ(face.image_width, 640.0f);  // width 0 keeps it
    EXPECT_EQ(face.image_height, 640.0f);
    // The frame (0, 1000, 221, 221) becomes (480 - 1221, 0, 221, 221).
    EXPECT_EQ(face.face_rect.x, -741);
    // Both axes swap: y from 1000 to 1221 becomes x from -741 to -520, and x from 0 to 221 becomes
    // y from 0 to 221. The new left edge therefore comes from the old bottom edge.
    EXPECT_EQ(face.face_rect.y, 0);
    EXPECT_EQ(face.face_rect.width, 221);
    // The eye rectangle (32, 1032, 23, 23) moves from its previous value.
    EXPECT_EQ(face.left_eye_rect.x, 480 - 1055);
    EXPECT_EQ(face.left_eye_rect.y, 32);
    // Slot 5 starts at (5, 1005) and lands at (480 - 1005, 5), which is (-525, 5).
    EXPECT_EQ(face.points256[5][0], 480.0f - 1005.0f);
    EXPECT_EQ(face.points256[5][1], 5.0f);
    EXPECT_EQ(face.points94[7][1], 14.0f);
    EXPECT_EQ(face.points83[1][1], face.points94[69][1]);
}

// The rows fit a roll wrapped into one turn and taken to whole degrees: up to 45 gives 270, 46 to
// 135 gives 180, 136 to 225 gives 90, 226 to 315 gives UP, and above that 270 again. So -10 acts
// as 350, and 630 as 270. Mirroring swaps the 90 and 270 answers and leaves 180 and UP alone.
TEST(SystemFaceInfoTest, RollGivesThePreferredOrientation) {
    const struct {
        float roll;
        bool mirrored;
        DeviceOrientation expected;
    } rows[] = {
        {-10.0f, false, VQ_ORIENTATION_270}, {-10.0f, true, VQ_ORIENTATION_90},  {0.0f, false, VQ_ORIENTATION_270},
        {45.4f, false, VQ_ORIENTATION_270},  {45.6f, false, VQ_ORIENTATION_180}, {90.0f, false, VQ_ORIENTATION_180},
        {135.0f, true, VQ_ORIENTATION_180},  {136.0f, false, VQ_ORIENTATION_90}, {180.0f, false, VQ_ORIENTATION_90},
        {180.0f, true, VQ_ORIENTATION_270},  {225.0f, false, VQ_ORIENTATION_90}, {226.0f, false, VQ_ORIENTATION_UP},
        {270.0f, false, VQ_ORIENTATION_UP},  {315.4f, false, VQ_ORIENTATION_UP}, {315.6f, false, VQ_ORIENTATION_270},
        {-90.0f, false, VQ_ORIENTATION_UP},  {-90.0f, true, VQ_ORIENTATION_UP},  {-180.0f, false, VQ_ORIENTATION_90},
        {630.0f, false, VQ_ORIENTATION_UP},  {-0.4f, false, VQ_ORIENTATION_270},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(SystemFacePreferOrientation(RolledSystemFace(row.roll), VQ_ORIENTATION_UP, row.mirrored),
                  row.expected)
            << row.roll << (row.mirrored ? " mirrored" : "");
    }
    EXPECT_EQ(SystemFacePreferOrientation(SystemFaceInfo(), VQ_ORIENTATION_UP, false), VQ_ORIENTATION_UNKNOWN);
    // NaN falls into no angle range, so it is answered like a missing roll.
    EXPECT_EQ(SystemFacePreferOrientation(RolledSystemFace(NAN), VQ_ORIENTATION_UP, false), VQ_ORIENTATION_UNKNOWN);
}

TEST(SystemFaceInfoTest, FramePreferenceFromTheFirstTwoFaces) {
    EXPECT_EQ(PreferDetectOrientationFromSystemFace({}, VQ_ORIENTATION_UP, false), VQ_ORIENTATION_UNKNOWN);
    // With one face, that face decides: roll 90 prefers 180, whatever the current orientation is.
    EXPECT_EQ(PreferDetectOrientationFromSystemFace({RolledSystemFace(90)}, VQ_ORIENTATION_UP, false),
              VQ_ORIENTATION_180);
    // The second face matches the current orientation: it is kept.
    EXPECT_EQ(PreferDetectOrientationFromSystemFace({RolledSystemFace(90), RolledSystemFace(270)}, VQ_ORIENTATION_UP,
                                                    false),
              VQ_ORIENTATION_UP);
    // Roll 180 on the second face prefers 90, which is not the current UP, so the first face's 180
    // stands.
    EXPECT_EQ(PreferDetectOrientationFromSystemFace({RolledSystemFace(90), RolledSystemFace(180)}, VQ_ORIENTATION_UP,
                                                    false),
              VQ_ORIENTATION_180);
    // A third face does not count.
    EXPECT_EQ(PreferDetectOrientationFromSystemFace(
                  {RolledSystemFace(90), RolledSystemFace(0), RolledSystemFace(270)}, VQ_ORIENTATION_UP, false),
              VQ_ORIENTATION_180);

    // Without a roll angle the frame keeps its own orientation.
    FaceDetectResult result;
    result.orientation = VQ_ORIENTATION_180;
    result.system_faces = {SystemFaceInfo()};
    EXPECT_EQ(result.DetectOrientationFromSystemFace(), VQ_ORIENTATION_UNKNOWN);
    // Mirrored, roll 180 prefers 270 and roll 90 prefers 180. The second answer equals the
    // result's own orientation, so 180 wins over the first face's 270.
    result.system_faces = {RolledSystemFace(180), RolledSystemFace(90)};
    result.is_mirrored = true;
    EXPECT_EQ(result.DetectOrientationFromSystemFace(), VQ_ORIENTATION_180);
}

// A transform maps (x, y) to (a x + c y + tx, b x + d y + ty). For UP mirrored this gives (30 - y,
// x): the axes swap, and the width as offset brings the flipped axis back into the 30 by 20 area.
TEST(SystemFaceInfoTest, RectTransformTable) {
    const VQAIPoint2f size{30.0f, 20.0f};
    const struct {
        DeviceOrientation o;
        bool mirrored;
        VQAffineTransform t;
    } rows[] = {
        {VQ_ORIENTATION_UP, true, {0, 1, -1, 0, 30, 0}},   {VQ_ORIENTATION_UP, false, {0, 1, 1, 0, 0, 0}},
        {VQ_ORIENTATION_270, false, {1, 0, 0, -1, 0, 20}}, {VQ_ORIENTATION_180, false, {0, -1, -1, 0, 30, 20}},
        {VQ_ORIENTATION_90, true, {-1, 0, 0, -1, 30, 20}}, {VQ_ORIENTATION_UNKNOWN, true, {}},
    };
    for (const auto& row : rows) {
        const VQAffineTransform t = SystemFacePreferRectTransformWithOrientation(row.o, size, row.mirrored);
        EXPECT_EQ(t.a, row.t.a) << row.o;
        EXPECT_EQ(t.b, row.t.b) << row.o;
        EXPECT_EQ(t.c, row.t.c) << row.o;
        EXPECT_EQ(t.d, row.t.d) << row.o;
        EXPECT_EQ(t.tx, row.t.tx) << row.o;
        EXPECT_EQ(t.ty, row.t.ty) << row.o;
    }
}

TEST(FaceDetectResultTest, IndexedReadsForwardToFaces) {
    FaceDetectResult result;
    EXPECT_EQ(result.cls_type_, kFeatureDataTag);
    EXPECT_EQ(result.GetOrientation(), VQ_ORIENTATION_UP);
    EXPECT_FALSE(result.is_mirrored);
    auto face = std::make_shared<FaceDetectorFeature>(3, 100.0f, 50.0f);
    // The frame member is left unset, so the height of 4 read through GetFrame below can come only
    // from face_rect.
    face->face_rect = jx_rect_t{1, 2, 3, 4};
    // The null slot still counts towards the size of 2, and the result's own trace id is -1
    // although the face carries 3.
    result.faces = {face, nullptr};
    EXPECT_EQ(result.GetFeatureCount(), 2u);
    EXPECT_EQ(result.GetTraceId(), -1);
    EXPECT_EQ(result.GetFeatureAtIndex(0), face.get());
    EXPECT_EQ(result.GetImageSize(0).y, 50.0f);
    EXPECT_EQ(result.GetFrame(0).h, 4.0f);
    EXPECT_EQ(result.GetPointsCount(0), 256u);
    EXPECT_EQ(result.GetPoint2fList(0), face->points256);
    EXPECT_EQ(result.GetPoint4fList(0), nullptr);
    // Outside the list, or an empty slot: null and zero.
    for (int index : {-1, 1, 2}) {
        // Index -1 lies before the list, 1 is the null slot and 2 is one past the end.
        EXPECT_EQ(result.GetFeatureAtIndex(index), nullptr) << index;
        EXPECT_EQ(result.GetFrame(index).w, 0.0f) << index;
        EXPECT_EQ(result.GetImageSize(index).x, 0.0f) << index;
        EXPECT_EQ(result.GetPointsCount(index), 0u) << index;
        EXPECT_EQ(result.GetPoint2fList(index), nullptr) << index;
    }

    // transform follows the result's own orientation, not its argument.
    result.orientation = VQ_ORIENTATION_180;
    // The 180 set on the result gives a = -1 with the width 10 and height 20 as offsets, although
    // UP is passed in.
    const VQAffineTransform t = result.transform(VQ_ORIENTATION_UP, 10.0f, 20.0f);
    EXPECT_EQ(t.a, -1.0f);
    EXPECT_EQ(t.tx, 10.0f);
    EXPECT_EQ(t.ty, 20.0f);
}

}  // namespace
}  // namespace vqailib
