/*
 * Builds the full point layout from the sparse shape and a dense shape, with a visibility value
 * for each group. DensifySparseShape interpolates visibility for the dense slots in every mode,
 * and the positions too when the engine is in sparse mode; otherwise the dense points passed in
 * are used. AssembleFullShape calls it first and then joins dense and sparse ranges in a fixed
 * order that the later blending and append steps rely on.
 */
#include "face_alignment/dense_shape_assembly.h"

#include <cassert>

#include "face_alignment/jx_face_alignment.h"
#include "face_alignment/landmark_layout.h"

namespace {

constexpr double kThird = 1.0 / 3.0;
constexpr double kTwoThirds = 2.0 / 3.0;

// (1 - w) a + w b in double precision, rounded to float.
float Lerp(float a, float b, double w) {
    return static_cast<float>((1.0 - w) * a + w * b);
}

cv::Point2f Lerp(const cv::Point2f& a, const cv::Point2f& b, double w) {
    return {Lerp(a.x, b.x, w), Lerp(a.y, b.y, w)};
}

// Index after i in the closed loop of count indices starting at first.
int Next(int i, int first, int count) {
    // Wraps at the end of the loop: with first 8 and count 8, index 15 is followed by 8.
    return first + (i - first + 1) % count;
}

// Fills positions or visibilities alike from the sparse values s into dense d
// (158 entries), up to but not including the centre group.
template <typename T>
void DensifyLoops(const std::vector<T>& s, std::vector<T>& d) {
    // Two loops of 8 become two of 16 by adding midpoints, filling slots 0-31. Slot 15 lies
    // between points 7 and 0, not between 7 and 8.
    for (int k = 0; k < 16; ++k) {
        const int first = k < 8 ? 0 : 8;
        d[2 * k] = s[k];
        d[2 * k + 1] = Lerp(s[k], s[Next(k, first, 8)], 0.5);
    }
    // Here each loop of 8 becomes 24 by adding two points per edge, filling 32-55 and 56-79.
    for (int k = 0; k < 16; ++k) {
        const int i = 16 + k;
        const int next = Next(i, k < 8 ? 16 : 24, 8);
        d[32 + 3 * k] = s[i];
        d[32 + 3 * k + 1] = Lerp(s[i], s[next], kThird);
        d[32 + 3 * k + 2] = Lerp(s[i], s[next], kTwoThirds);
    }
    // The 12 points of the outer loop become 36, slots 80-115.
    for (int l = 0; l < 12; ++l) {
        const int i = 54 + l;
        const int next = Next(i, 54, 12);
        d[80 + 3 * l] = s[i];
        d[80 + 3 * l + 1] = Lerp(s[i], s[next], kThird);
        d[80 + 3 * l + 2] = Lerp(s[i], s[next], kTwoThirds);
    }
    // The inner loop's two chains run between the outer loop's end points.
    static const int kUpper[7] = {54, 66, 67, 68, 69, 70, 60};
    // The seventh entry of each chain serves only as the end of the last edge. The upper chain
    // ends at 60 where this one starts, so slots 116-151 form a closed loop.
    static const int kLower[7] = {60, 71, 72, 73, 74, 75, 54};
    for (int l = 0; l < 6; ++l) {
        d[116 + 3 * l] = s[kUpper[l]];
        d[116 + 3 * l + 1] = Lerp(s[kUpper[l]], s[kUpper[l + 1]], kThird);
        d[116 + 3 * l + 2] = Lerp(s[kUpper[l]], s[kUpper[l + 1]], kTwoThirds);
        d[134 + 3 * l] = s[kLower[l]];
        d[134 + 3 * l + 1] = Lerp(s[kLower[l]], s[kLower[l + 1]], kThird);
        d[134 + 3 * l + 2] = Lerp(s[kLower[l]], s[kLower[l + 1]], kTwoThirds);
    }
}

// Copies the range including last, so 0 to 79 adds 80 entries.
template <typename T>
void Append(std::vector<T>& to, const std::vector<T>& from, int first, int last) {
    to.insert(to.end(), from.begin() + first, from.begin() + last + 1);
}

}  // namespace

// Visibility is always rebuilt at full dense size. The positions are touched only in sparse mode,
// so in any other mode dense_points must already hold 158 points.
void DensifySparseShape(const JXFaceAlignment& engine, const std::vector<cv::Point2f>& sparse_points,
                        const std::vector<float>& sparse_visibility, std::vector<cv::Point2f>& dense_points,
                        std::vector<float>& dense_visibility) {
    assert(sparse_points.size() == kSparseShapePoints && sparse_visibility.size() == kSparseShapePoints);
    std::vector<float>& v = dense_visibility;
    v.assign(kDenseShapePoints, 0.0f);
    DensifyLoops(sparse_visibility, v);
    // Slots 32, 38, 44 and 50 are every second original point of the loop, so the centre averages
    // four measured values and no interpolated ones.
    v[152] = (v[32] + v[38] + v[44] + v[50]) / 4.0f;
    v[153] = (v[56] + v[62] + v[68] + v[74]) / 4.0f;
    v[154] = (v[32] + v[152]) / 2.0f;
    v[155] = (v[152] + v[44]) / 2.0f;
    v[156] = (v[68] + v[153]) / 2.0f;
    v[157] = (v[153] + v[56]) / 2.0f;

    if (engine.GetMode() != JXFaceAlignment::kModeSparse) {
        return;
    }
    std::vector<cv::Point2f>& p = dense_points;
    p.resize(kDenseShapePoints);
    DensifyLoops(sparse_points, p);
    // The centres weigh points 44 and 56 twice and leave out 38 and 62.
    p[152] = (p[32] + 2.0f * p[44] + p[50]) / 4.0f;
    p[153] = (2.0f * p[56] + p[68] + p[74]) / 4.0f;
    p[154] = (p[32] + p[152]) / 2.0f;
    p[155] = (p[152] + p[44]) / 2.0f;
    p[156] = (p[68] + p[153]) / 2.0f;
    p[157] = (p[153] + p[56]) / 2.0f;
}

void AssembleFullShape(const JXFaceAlignment& engine, std::vector<cv::Point2f>& dense_points,
                       std::vector<cv::Point2f>& points, std::vector<float>& visibility) {
    // The arguments are both input and output: the sparse values are copied before the vectors are
    // cleared and refilled.
    const std::vector<cv::Point2f> sparse = points;
    const std::vector<float> sparse_visibility = visibility;
    std::vector<float> dense_visibility;
    DensifySparseShape(engine, sparse, sparse_visibility, dense_points, dense_visibility);
    assert(dense_points.size() == kDenseShapePoints);
    const std::vector<cv::Point2f>& dense = dense_points;
    const std::vector<float>& dv = dense_visibility;

    points.clear();
    visibility.clear();
    points.reserve(kFullShapePoints);
    visibility.reserve(kFullShapePoints);
    // The order is 80 dense points, 22 sparse ones, 72 for the two lip loops and 41 for the
    // contour, 215 in all, matching the part sizes that BlendWithPrevious steps through.
    Append(points, dense, 0, 79);
    Append(visibility, dv, 0, 79);
    Append(points, sparse, 32, 53);
    Append(visibility, sparse_visibility, 32, 53);
    // Both branches add 72 points and the same 72 visibility values, so the slots after them do
    // not depend on the merge mode.
    if (engine.GetMergeMode() == 2) {
        Append(points, dense, 80, 115);
        Append(visibility, dv, 80, 151);
        // The inner loop: end points from the dense shape, chains from the sparse one.
        const cv::Point2f anchors[12] = {dense[116], sparse[66], sparse[67], sparse[68], sparse[69], sparse[70],
                                         dense[134], sparse[71], sparse[72], sparse[73], sparse[74], sparse[75]};
        // Three points per anchor give the 36 of the inner loop. The last anchor, sparse point 75,
        // interpolates back to dense[116] through the modulo.
        for (int i = 0; i < 12; ++i) {
            const cv::Point2f& a = anchors[i];
            const cv::Point2f& b = anchors[(i + 1) % 12];
            points.push_back(a);
            points.push_back((1.0f - 1.0f / 3.0f) * a + (1.0f / 3.0f) * b);
            points.push_back((1.0f - 2.0f / 3.0f) * a + (2.0f / 3.0f) * b);
        }
    } else {
        Append(points, dense, 80, 151);
        Append(visibility, dv, 80, 151);
    }
    Append(points, sparse, 76, 116);
    Append(visibility, sparse_visibility, 76, 116);
    // The arc points have no measured visibility and count as fully visible.
    visibility.insert(visibility.end(), kArcPointCount, 1.0f);
    visibility.push_back(dv[152]);
    visibility.push_back(dv[153]);
    // Each ring of 16 takes over the visibility of its centre. These values are added here
    // although the ring points themselves follow later, in AppendRingPoints.
    visibility.insert(visibility.end(), 16, dv[152]);
    visibility.insert(visibility.end(), 16, dv[153]);
    // Placeholders for the centres and their companions; the ring step replaces them.
    Append(points, dense, 152, 157);
}
