/*
 * Holds the published landmarks of one face and keeps its rectangles and point sets consistent. A
 * library shape is turned into bounds and 94 points, plus 256 when it is dense, and the 83-point
 * set is derived from the 94. ApplyTransform later moves all of them together into another image
 * space.
 */
#include "sdk/detectors/face_detector_feature.h"

#include <cmath>

#include "sdk/detectors/face_shape_converters.h"

namespace vqailib {

namespace {

// Eye counts above this mark a dense shape.
constexpr int kDenseEyeCount = 15;
constexpr float kDegreesPerRadian = 57.29577951308232f;

}  // namespace

// The 3D result exists from the start, so a 3D fit can write into it in place.
FaceDetectorFeature::FaceDetectorFeature(int32_t trace_id_in, float image_width_in, float image_height_in)
    : face3d(std::make_shared<VQAIFace3DResult>()) {
    trace_id = trace_id_in;
    image_width = image_width_in;
    image_height = image_height_in;
}

FaceDetectorFeature::~FaceDetectorFeature() = default;

VQAIRect4f FaceDetectorFeature::GetFrame(int index) const {
    return JXRectToRect4f(face_rect);
}

void FaceDetectorFeature::UpdateFaceShape(const jx_face_shape_t* shape, bool half_pixel) {
    if (!shape) {
        return;
    }
    const VQAIRect4f eye1 = ComputeMaxRectWithGroup(*shape, kFaceShapeEye1);
    const VQAIRect4f eye2 = ComputeMaxRectWithGroup(*shape, kFaceShapeEye2);
    const VQAIRect4f mouth = ComputeMaxRectWithGroup(*shape, kFaceShapeMouth);
    const VQAIRect4f groups[8] = {
        eye1,
        eye2,
        ComputeMaxRectWithGroup(*shape, kFaceShapeEyebrow1),
        ComputeMaxRectWithGroup(*shape, kFaceShapeEyebrow2),
        mouth,
        ComputeMaxRectWithGroup(*shape, kFaceShapeNose),
        ComputeMaxRectWithGroup(*shape, kFaceShapeContour),
        ComputeMaxRectWithGroup(*shape, kFaceShapeGroup5),
    };
    const VQAIRect4f bounds = ComputeMaxRectWithRects(groups, 8);
    frame.x = bounds.x;
    frame.y = bounds.y;
    frame.w = bounds.w;
    frame.h = bounds.h;
    face_rect = TruncateRectToJX(bounds);
    left_eye_rect = TruncateRectToJX(eye1);
    right_eye_rect = TruncateRectToJX(eye2);
    mouth_rect = TruncateRectToJX(mouth);
    // Must come after face_rect is set, since Outlined reads it.
    has_outline = Outlined();
    if (half_pixel) {
        // Pixel centres: the points move, the rectangles above do not.
        jx_face_shape_t shifted = *shape;
        JexaFaceShapeApplyTransform(&shifted, VQAffineTransform(1.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.5f));
        UpdatePointsWithShape(shifted);
    } else {
        UpdatePointsWithShape(*shape);
    }
}

// The 94 points must be filled before the conversion to 83 at the end. A sparse shape leaves
// points256 untouched, so check has_points256 before reading them.
void FaceDetectorFeature::UpdatePointsWithShape(const jx_face_shape_t& shape) {
    has_points256 = shape.counts[0] > kDenseEyeCount;
    if (has_points256) {
        Extract256To94Points(shape, points94, visibility94);
        Extract256PointAndVisibility(shape, points256, visibility256);
    } else {
        Extract130To94Points(shape, points94, visibility94);
    }
    ConvertPoint94ToPoint83();
}

void FaceDetectorFeature::ConvertPoint94ToPoint83() {
    VQAITransJX2Facepp90V2(&points94[0][0], &points83[0][0]);
    VQAITransJX2FaceppVis90V2(visibility94, visibility83);
}

bool FaceDetectorFeature::Outlined() const {
    return face_rect.x != 0 || face_rect.y != 0 || face_rect.width != 0 || face_rect.height != 0;
}

// A width or height of 0 or less keeps the stored size. The float frame is moved without rounding,
// but the eye and mouth rectangles start from whole pixels, so repeated transforms add up their
// truncation.
void FaceDetectorFeature::ApplyTransform(const VQAffineTransform& t, float width, float height) {
    if (width > 0.0f) {
        image_width = width;
    }
    if (height > 0.0f) {
        image_height = height;
    }
    const VQAIRect4f moved = VQAIRect4fApplyTransform(frame.rect4f(), t);
    frame.x = moved.x;
    frame.y = moved.y;
    frame.w = moved.w;
    frame.h = moved.h;
    face_rect = TruncateRectToJX(moved);
    for (jx_rect_t* rect : {&left_eye_rect, &right_eye_rect, &mouth_rect}) {
        *rect = TruncateRectToJX(VQAIRect4fApplyTransform(JXRectToRect4f(*rect), t));
    }
    // Takes the transform's rotation off the roll in degrees: a = 0, b = 1 gives atan2 = 90, so a
    // roll of 10 becomes -80.
    roll -= std::atan2(t.b, t.a) * kDegreesPerRadian;
    if (perspective) {
        perspective->roll = roll;
    }
    // The 83 points are moved directly, not derived again from the 94, so each set must be
    // transformed exactly once.
    VQAIPointsApplyTransform(points83, 83, t);
    VQAIPointsApplyTransform(points256, 256, t);
    VQAIPointsApplyTransform(points94, 94, t);
}

}  // namespace vqailib
