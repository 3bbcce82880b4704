#ifndef FACE_ALIGNMENT_LANDMARK_LAYOUT_H_
#define FACE_ALIGNMENT_LANDMARK_LAYOUT_H_

// Point counts of the face alignment library's landmark lists.
constexpr int kSparseShapePoints = 117;
constexpr int kDenseShapePoints = 158;
// The full layout once assembled (before the arc), with the arc, and complete.
constexpr int kAssembledShapePoints = 221;
constexpr int kAssembledArcPoints = 228;
constexpr int kFullShapePoints = 256;
// The reduced layout: the sparse shape, its arc, then its six centre points.
constexpr int kSparseArcPoints = 124;
constexpr int kReducedShapePoints = 130;
constexpr int kArcPointCount = 7;

#endif  // FACE_ALIGNMENT_LANDMARK_LAYOUT_H_
