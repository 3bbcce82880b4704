#ifndef NIMBO_3DFACELIB_OCCLUDINGCONTOUR_H_
#define NIMBO_3DFACELIB_OCCLUDINGCONTOUR_H_

#include <utility>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <opencv2/core.hpp>

// Silhouette vertex per contour landmark: for every candidate list, the
// candidate furthest out on the side the head turns to. Ties keep the earlier
// candidate. Every list must be non-empty with indices inside the vertex
// range; otherwise std::invalid_argument is thrown.

// Rotates each candidate by the quaternion (no translation) and picks, per
// list, the largest rotated x when yaw > 0, else the smallest. Returns a copy
// of the landmarks and the chosen vertices.
std::pair<std::vector<cv::Point2f>, std::vector<int>> find_occluding_contour_fix2(
    int width, int height, const std::vector<cv::Point3f>& vertices, const glm::quat& rotation, float yaw,
    const std::vector<std::vector<int>>& candidates, const std::vector<cv::Point2f>& landmarks);
// As find_occluding_contour_fix2 with the largest rotated y, whatever the angle.
std::pair<std::vector<cv::Point2f>, std::vector<int>> find_occluding_jaw_fix(
    int width, int height, const std::vector<cv::Point3f>& vertices, const glm::quat& rotation, float unused,
    const std::vector<std::vector<int>>& candidates, const std::vector<cv::Point2f>& landmarks);
// shape: 3V x 1 CV_32F; transform: a float matrix of four columns whose first
// row gives each vertex's horizontal coordinate. out is cleared and receives
// one vertex per list. Returns 0.
int getOccludingContourIndex(const cv::Mat& shape, const cv::Mat& transform, float& yaw,
                             const std::vector<std::vector<int>>& candidates, std::vector<int>& out);

#endif  // NIMBO_3DFACELIB_OCCLUDINGCONTOUR_H_
