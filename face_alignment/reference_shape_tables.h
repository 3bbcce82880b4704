#ifndef FACE_ALIGNMENT_REFERENCE_SHAPE_TABLES_H_
#define FACE_ALIGNMENT_REFERENCE_SHAPE_TABLES_H_

#include <opencv2/core/types.hpp>

// Reference faces of the landmark networks' training crops (x, y, origin
// top-left). They belong to the networks they were made for.

// The five points (two eyes, nose tip, two mouth corners) as fractions of the
// network input height.
constexpr int kReference5pCount = 5;
extern const cv::Point2f kReference5pTable[kReference5pCount];

// The 117-point sparse shape in 112-pixel units.
constexpr int kReference117Count = 117;
extern const cv::Point2f kReference117Table[kReference117Count];

// The 76-point inner face (no contour) of the dense crops in 112-pixel units.
constexpr int kReference76Count = 76;
extern const cv::Point2f kReference76Table[kReference76Count];

// 1/112 as the tables are scaled with it.
constexpr float kReferenceTableUnit = 0.008928572f;

#endif  // FACE_ALIGNMENT_REFERENCE_SHAPE_TABLES_H_
