/*
 * Generates landmark sets from simple curves, so that tests know the geometry in advance. The
 * sparse face is appended part by part around the origin and then scaled and moved; the order of
 * the appends fixes the point indices, so a changed count shifts every later part. The dense face
 * is derived from it by the engine's own densifying step. NumberedFaceShape instead encodes the
 * slot number in each value.
 */
#include "support/face_shapes.h"

#include <cmath>

#include "face_alignment/dense_shape_assembly.h"

namespace nimbo_test {

namespace {

const float kPi = 3.14159265f;

// count points of a closed ellipse, starting at the left end, upper half first.
void AppendLoop(std::vector<cv::Point2f>& out, cv::Point2f c, float rx, float ry, int count) {
    for (int i = 0; i < count; ++i) {
        // Image y grows downwards, hence the minus on the sine. With count 12, i = 0, 3, 6 and 9
        // are the left end, top, right end and bottom, which puts the mouth's at 54, 57, 60 and
        // 63.
        const float t = kPi - 2.0f * kPi * i / count;
        out.emplace_back(c.x + rx * std::cos(t), c.y - ry * std::sin(t));
    }
}

}  // namespace

std::vector<cv::Point2f> SyntheticSparseShape(const SparseFaceParams& p) {
    std::vector<cv::Point2f> s;
    AppendLoop(s, {-30.0f, -32.0f}, 14.0f, 3.0f, 8);   // 0-7
    AppendLoop(s, {30.0f, -32.0f}, 14.0f, 3.0f, 8);    // 8-15
    AppendLoop(s, {-30.0f, -18.0f}, 10.0f, 4.0f, 8);   // 16-23
    AppendLoop(s, {30.0f, -18.0f}, 10.0f, 4.0f, 8);    // 24-31
    for (int i = 0; i < 22; ++i) {                     // 32-53
        // Two passes over 11 columns: x runs from -10 to 10 and starts again at i = 11, while y
        // keeps growing from -12 to 40.5.
        s.emplace_back(-10.0f + 20.0f * (i % 11) / 10.0f, -12.0f + 2.5f * i);
    }
    const float w = p.mouth_half_width;
    AppendLoop(s, {0.0f, 40.0f}, w, p.outer_half_opening, 12);  // 54-65
    for (int j = 1; j <= 5; ++j) {  // 66-70 from 54 to 60
        // Both corners are left out because the outer loop already holds them. j = 3 is the
        // middle, so 68 sits inner_half_opening above the mouth centre, and 73 the same distance
        // below.
        const float t = kPi - kPi * j / 6.0f;
        s.emplace_back(w * std::cos(t), 40.0f - p.inner_half_opening * std::sin(t));
    }
    for (int j = 1; j <= 5; ++j) {  // 71-75 from 60 back to 54
        const float t = -kPi * j / 6.0f;
        s.emplace_back(w * std::cos(t), 40.0f - p.inner_half_opening * std::sin(t));
    }
    for (int i = 0; i < 41; ++i) {  // 76-116, a U through the chin
        const float t = kPi * i / 40.0f;
        // The U starts at (-55, -20), reaches the chin (0, 70) at i = 20 and ends at (55, -20).
        s.emplace_back(-55.0f * std::cos(t), -20.0f + 90.0f * std::sin(t));
    }
    for (cv::Point2f& q : s) {
        // Scaling comes before the move, so centre is in final pixels: by default point 54 goes
        // from (-25, 40) to (75, 140).
        q = p.centre + p.scale * q;
    }
    return s;
}

std::vector<cv::Point2f> SyntheticDenseShape(const SparseFaceParams& params) {
    JXFaceAlignment engine({});
    const std::vector<cv::Point2f> sparse = SyntheticSparseShape(params);
    std::vector<cv::Point2f> dense(158);
    std::vector<float> visibility;
    // Every sparse point counts as fully visible; the resulting visibilities are dropped.
    DensifySparseShape(engine, sparse, std::vector<float>(sparse.size(), 1.0f), dense, visibility);
    return dense;
}

std::vector<cv::Point2f> Shifted(std::vector<cv::Point2f> points, float dx, float dy) {
    for (cv::Point2f& p : points) {
        p += cv::Point2f(dx, dy);
    }
    return points;
}

jx_face_shape_t NumberedFaceShape(const std::array<int32_t, 7>& counts) {
    jx_face_shape_t shape{};
    for (int i = 0; i < 7; ++i) {
        shape.counts[i] = counts[i];
    }
    // All 256 slots are filled although the counts may cover fewer (the sparse ones sum to 114),
    // so a value read from a wrong slot reveals which slot it came from.
    for (int k = 0; k < 256; ++k) {
        shape.points[k][0] = static_cast<float>(k);
        shape.points[k][1] = 1000.0f + k;
        shape.visibility[k] = k / 1000.0f;
    }
    shape.score = 0.5f;
    shape.occlusion = 0.5f;
    return shape;
}

}  // namespace nimbo_test
