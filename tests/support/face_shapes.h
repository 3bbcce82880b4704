#ifndef NIMBO_TESTS_SUPPORT_FACE_SHAPES_H_
#define NIMBO_TESTS_SUPPORT_FACE_SHAPES_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core/types.hpp>

#include "face_alignment/jx_face_alignment.h"
#include "face_alignment/jx_face_alignment_api.h"

// Reaches the members of the alignment engine that only a set-up with
// networks may change.
struct JXFaceAlignmentTestAccess {
    static void SetMode(JXFaceAlignment& engine, int32_t mode) { engine.mode_ = mode; }
    // Registers a network name without a network behind it.
    static void AddNetworkName(JXFaceAlignment& engine, const std::string& name) { engine.networks_[name]; }
};

namespace nimbo_test {

// A synthetic face in the 117-point sparse layout: eyebrow and eye loops,
// a nose line, the mouth's outer loop (ends 54 and 60) and inner chains, and
// a U-shaped contour. Openings are half the distance of points 57-63 (outer)
// and 68-73 (inner); the mouth is mouth_half_width to each side of its centre.
struct SparseFaceParams {
    cv::Point2f centre{100.0f, 100.0f};
    float scale = 1.0f;
    float mouth_half_width = 25.0f;
    float outer_half_opening = 10.0f;
    float inner_half_opening = 4.0f;
};
std::vector<cv::Point2f> SyntheticSparseShape(const SparseFaceParams& params = SparseFaceParams());

// The dense layout derived from the synthetic sparse face (158 points).
std::vector<cv::Point2f> SyntheticDenseShape(const SparseFaceParams& params = SparseFaceParams());

// Every point moved by (dx, dy).
std::vector<cv::Point2f> Shifted(std::vector<cv::Point2f> points, float dx, float dy);

// Part counts of the full (dense) and reduced (sparse) landmark records.
constexpr std::array<int32_t, 7> kDenseShapeCounts = {24, 16, 22, 72, 41, 7, 34};
constexpr std::array<int32_t, 7> kSparseShapeCounts = {8, 8, 22, 22, 41, 7, 6};

// A landmark record with these part counts whose slot k holds the point
// (k, 1000 + k) and the visibility k / 1000, whatever the counts; score and
// occlusion are 0.5.
jx_face_shape_t NumberedFaceShape(const std::array<int32_t, 7>& counts);

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_FACE_SHAPES_H_
