#ifndef SDK_DETECTORS_FACE_SHAPE_CONVERTERS_H_
#define SDK_DETECTORS_FACE_SHAPE_CONVERTERS_H_

#include "face_alignment/jx_face_alignment_api.h"
#include "sdk/foundation/affine_transform.h"
#include "sdk/foundation/vqai_types.h"

// The point sets the face SDK publishes, built from an alignment result: all
// 256 slots, the 94-point set and the 83-point set derived from it; shape
// transforms and bounding rectangles.
//
// A shape's part counts come from outside: every count is clamped to
// [0, its group's slots] before it bounds a loop, so no count reads or writes
// past a group, the 256 slots or the caller's 94- or 256-point arrays.

namespace vqailib {

// The nine slot groups of a shape, in the order of the 256-point set.
enum FaceShapeGroup {
    kFaceShapeEyebrow1 = 0,
    kFaceShapeEyebrow2,
    kFaceShapeEye1,
    kFaceShapeEye2,
    kFaceShapeNose,
    kFaceShapeMouth,
    kFaceShapeContour,
    kFaceShapeGroup5,
    kFaceShapeGroup6,
    kFaceShapeGroupCount,
};

// First slot of group g.
int FaceShapeGroupFirstSlot(FaceShapeGroup g);
// The part count that governs g, clamped to [0, slots of g].
int FaceShapeGroupCount(const jx_face_shape_t& shape, FaceShapeGroup g);
// Bounding rectangle of g's counted points; (0, 0, 0, 0) when it has none.
VQAIRect4f ComputeMaxRectWithGroup(const jx_face_shape_t& shape, FaceShapeGroup g);

// Every counted point and visibility of the nine groups, packed in group
// order into points[256] and visibility[256]. Nothing when either is null.
void Extract256PointAndVisibility(const jx_face_shape_t& shape, float (*points)[2], float* visibility);

// The 94-point set of a sparse (130-point) shape into points[94] and
// visibility[94], packed in order: at most 8 points per eyebrow and eye
// group, 13 nose points (two of them midpoints), at most 22 mouth points,
// every second contour point, at most 6 group-6 points. Nothing when either
// output is null. Returns 0.
int Extract130To94Points(const jx_face_shape_t& shape, float (*points)[2], float* visibility);

// The 94-point set of a dense (256-point) shape, each output taking the point
// and visibility of one slot: every second eyebrow point, every third eye and
// mouth point (mouth offsets 36 and 54 left out), 13 fixed nose points, every
// second contour point and group-6 offsets 0, 1, 2, 9, 18, 25. Nothing when
// either output is null. Returns 0.
int Extract256To94Points(const jx_face_shape_t& shape, float (*points)[2], float* visibility);

// Extract256To94Points when dense, else Extract130To94Points.
void Extract94PointAndVisibility(const jx_face_shape_t& shape, float (*points)[2], float* visibility, bool dense);

// Maps every counted point of every group through t in place; visibility is
// not touched. A null shape is ignored.
void JexaFaceShapeApplyTransform(jx_face_shape_t* shape, const VQAffineTransform& t);

// (min x, min y, max x - min x, max y - min y) of the first n points;
// (0, 0, 0, 0) for a null array or n <= 0.
VQAIRect4f ComputeMaxRectWithPoints(const jx_pointf_t* points, int n);
VQAIRect4f ComputeMaxRectWithPoints(const float (*points)[2], int n);

// Smallest rectangle holding the first n rectangles (empty ones included);
// (0, 0, 0, 0) for a null array or n <= 0.
VQAIRect4f ComputeMaxRectWithRects(const VQAIRect4f* rects, int n);

// Union of the group rectangles of contour, group 5, both eyes, both eyebrows,
// mouth and nose (group 6 left out); a group without points adds
// (0, 0, 0, 0). (0, 0, 0, 0) for a null shape.
VQAIRect4f ComputeMaxRectWithShape(const jx_face_shape_t* shape);

// x, y, width and height truncated toward zero; NaN gives 0 and values
// beyond the int range saturate.
jx_rect_t TruncateRectToJX(const VQAIRect4f& r);
// The same rectangle as floats.
VQAIRect4f JXRectToRect4f(const jx_rect_t& r);

}  // namespace vqailib

// The 83-point set and its visibility from the 94-point set (both interleaved
// x, y for points), through the one 94-to-83 table of the 3D face library.
// The point form ends with adjustEyeFeatureV2; visibility has no adjustment.
void VQAITransJX2Facepp90V2(const float* points94, float* points83);
void VQAITransJX2FaceppVis90V2(const float* visibility94, float* visibility83);

// Mean of the interleaved points first..last; (0, 0) when last < first.
void getArrayMiddleV2(const float* points, int first, int last, float* x, float* y);
// Midpoint of the interleaved points a and b.
void getMiddleV2(const float* points, int a, int b, float* x, float* y);
// Pulls the lower eye points of 83 interleaved points toward the eye corners
// and tilts the outer corners, in place.
void adjustEyeFeatureV2(float* points83);
// (values[a] + values[b]) x 0.5.
float getMiddleFloat(const float* values, int a, int b);
// Mean of values first..last; 0 when last < first.
float getArrayMiddleFloat(const float* values, int first, int last);

#endif  // SDK_DETECTORS_FACE_SHAPE_CONVERTERS_H_
