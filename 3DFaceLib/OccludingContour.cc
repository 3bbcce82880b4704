/*
 * Picks one vertex from each candidate list, the one with the extreme coordinate. The three entry
 * points first run CheckCandidates, since PickPerList indexes without checks, and then differ in
 * the value they hand to it: rotated x, rotated y, or the x given by a transform's first row.
 * Where yaw chooses between largest and smallest x, a yaw of 0 counts as smallest. Landmarks and
 * image size have no influence on the choice.
 */
#include "3DFaceLib/OccludingContour.h"

#include <stdexcept>

#include <glm/mat4x4.hpp>

namespace {

void CheckCandidates(const std::vector<std::vector<int>>& candidates, size_t vertex_count) {
    for (const std::vector<int>& list : candidates) {
        if (list.empty()) throw std::invalid_argument("every contour candidate list is non-empty");
        for (int v : list)
            if (v < 0 || size_t(v) >= vertex_count)
                throw std::invalid_argument("contour candidate index inside the vertex range");
    }
}

// Per list, the candidate of the largest value(v) when largest, else the
// smallest; the first of equal extremes wins.
template <typename ValueOf>
std::vector<int> PickPerList(const std::vector<std::vector<int>>& candidates, bool largest, ValueOf value) {
    std::vector<int> chosen;
    chosen.reserve(candidates.size());
    for (const std::vector<int>& list : candidates) {
        size_t best = 0;
        float best_value = value(list[0]);
        for (size_t k = 1; k < list.size(); ++k) {
            const float v = value(list[k]);
            // The strict comparison lets an equal value pass by: values 3, 7, 7 with largest set
            // pick the second candidate.
            if (largest ? v > best_value : v < best_value) {
                best_value = v;
                best = k;
            }
        }
        chosen.push_back(list[best]);
    }
    return chosen;
}

// The matrix comes from a quaternion and holds no translation, so w = 1 adds nothing.
glm::vec4 Rotated(const glm::mat4& R, const cv::Point3f& p) { return R * glm::vec4(p.x, p.y, p.z, 1.f); }

}  // namespace

std::pair<std::vector<cv::Point2f>, std::vector<int>> find_occluding_contour_fix2(
    int, int, const std::vector<cv::Point3f>& vertices, const glm::quat& rotation, float yaw,
    const std::vector<std::vector<int>>& candidates, const std::vector<cv::Point2f>& landmarks) {
    CheckCandidates(candidates, vertices.size());
    const glm::mat4 R = glm::mat4_cast(rotation);
    return {landmarks, PickPerList(candidates, yaw > 0.f, [&](int v) { return Rotated(R, vertices[v]).x; })};
}

std::pair<std::vector<cv::Point2f>, std::vector<int>> find_occluding_jaw_fix(
    int, int, const std::vector<cv::Point3f>& vertices, const glm::quat& rotation, float,
    const std::vector<std::vector<int>>& candidates, const std::vector<cv::Point2f>& landmarks) {
    CheckCandidates(candidates, vertices.size());
    const glm::mat4 R = glm::mat4_cast(rotation);
    return {landmarks, PickPerList(candidates, true, [&](int v) { return Rotated(R, vertices[v]).y; })};
}

int getOccludingContourIndex(const cv::Mat& shape, const cv::Mat& transform, float& yaw,
                             const std::vector<std::vector<int>>& candidates, std::vector<int>& out) {
    if (shape.type() != CV_32F || shape.cols != 1 || shape.rows % 3 != 0)
        throw std::invalid_argument("shape is a 3V x 1 CV_32F column");
    if (transform.cols != 4 || transform.rows < 1 || transform.channels() != 1)
        throw std::invalid_argument("transform has four columns");
    CheckCandidates(candidates, size_t(shape.rows / 3));
    cv::Mat row;
    // One row is enough for x, and converting it lets the transform have another depth such as
    // double.
    transform.row(0).convertTo(row, CV_32F);
    const float* t = row.ptr<float>(0);
    const float* p = shape.ptr<float>(0);
    out = PickPerList(candidates, yaw > 0.f, [&](int v) {
        // Coordinates lie one after another, so vertex 2 reads p[6] to p[8], and shape has to be
        // continuous in memory. t[3] shifts each candidate alike and does not decide the choice.
        return p[3 * v] * t[0] + p[3 * v + 1] * t[1] + p[3 * v + 2] * t[2] + t[3];
    });
    return 0;
}
