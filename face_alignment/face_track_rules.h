#ifndef FACE_ALIGNMENT_FACE_TRACK_RULES_H_
#define FACE_ALIGNMENT_FACE_TRACK_RULES_H_

#include <cstdint>
#include <opencv2/core/types.hpp>
#include <vector>

#include "face_alignment/jx_face_alignment_api.h"

// Points on or beyond the image border: x <= 0, x >= width - 1, y <= 0 or
// y >= height - 1.
int CountOutsidePoints(const std::vector<cv::Point2f>& points, int32_t width, int32_t height);

// A new face is kept with a score of at least 0.92, an occlusion ratio of at
// most 0.5 and at most 0.4 x n points outside.
bool KeepNewFace(float score, float occlusion, int outside, size_t n);

// A known face is kept with a score of at least the threshold, at most 0.8 x n
// points outside and an occlusion ratio of at most 0.9.
bool KeepKnownFace(float score, float threshold, float occlusion, int outside, size_t n);

// Writes a step's 256 (full) or 130 (reduced) points and visibilities into
// the record's slots and part counts; other slots keep what they held.
void FillFaceShape(const std::vector<cv::Point2f>& points, const std::vector<float>& visibility,
                   jx_face_shape_t* result);

#endif  // FACE_ALIGNMENT_FACE_TRACK_RULES_H_
