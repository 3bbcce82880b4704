/*
 * Checks the choice of contour vertices: from each candidate list one vertex is picked by its
 * coordinate after a rotation or transform, and the picks come back in list order. The quaternion
 * forms return them together with the landmarks they were given, the matrix form fills an output
 * vector. Empty lists and indices beyond the vertices must throw.
 */
#include "3DFaceLib/OccludingContour.h"

#include <stdexcept>

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>

namespace {

// Vertices 2 and 3 share x = 4 but differ in y and z, so they tie under the identity and not after
// a turn.
const std::vector<cv::Point3f> kVerts = {{-3, 0, 1}, {2, 5, 0}, {4, -1, 2}, {4, 2, 3}, {0, 0, -9}};
const std::vector<cv::Point2f> kLandmarks = {{1, 2}, {3, 4}};

TEST(OccludingContour, QuaternionForms) {
    const glm::quat identity(1.f, 0.f, 0.f, 0.f);
    const std::vector<std::vector<int>> lists = {{0, 1, 2, 3}, {4}, {3, 2}};
    auto right = find_occluding_contour_fix2(0, 0, kVerts, identity, 5.f, lists, kLandmarks);
    EXPECT_EQ(right.first, kLandmarks);
    EXPECT_EQ(right.second, (std::vector<int>{2, 4, 3}));  // 2 and 3 tie on x: the earlier wins
    auto left = find_occluding_contour_fix2(0, 0, kVerts, identity, 0.f, lists, kLandmarks);
    // A yaw of 0 already takes the smallest x, −3 at vertex 0.
    EXPECT_EQ(left.second, (std::vector<int>{0, 4, 3}));

    // A quarter turn about y: rotated x = z, so the deepest vertex is chosen.
    const glm::quat turn = glm::angleAxis(glm::half_pi<float>(), glm::vec3(0, 1, 0));
    EXPECT_EQ(find_occluding_contour_fix2(0, 0, kVerts, turn, 1.f, {{0, 1, 2, 3}}, {}).second,
              (std::vector<int>{3}));

    // The jaw form takes the largest y: 5 at vertex 1, and in the last list 2 at vertex 3 over −1
    // at vertex 2.
    EXPECT_EQ(find_occluding_jaw_fix(0, 0, kVerts, identity, -50.f, lists, kLandmarks).second,
              (std::vector<int>{1, 4, 3}));
    auto none = find_occluding_jaw_fix(0, 0, kVerts, identity, 0.f, {}, kLandmarks);
    EXPECT_EQ(none.first, kLandmarks);
    EXPECT_TRUE(none.second.empty());

    EXPECT_THROW(find_occluding_contour_fix2(0, 0, kVerts, identity, 1.f, {{0}, {}}, kLandmarks),
                 std::invalid_argument);
    EXPECT_THROW(find_occluding_jaw_fix(0, 0, kVerts, identity, 1.f, {{5}}, kLandmarks), std::invalid_argument);
}

TEST(OccludingContourIndex, FirstTransformRowDecides) {
    cv::Mat shape(15, 1, CV_32F);
    for (size_t v = 0; v < kVerts.size(); ++v) {
        shape.at<float>(3 * v) = kVerts[v].x;
        shape.at<float>(3 * v + 1) = kVerts[v].y;
        shape.at<float>(3 * v + 2) = kVerts[v].z;
    }
    // First row (0, 1, 0, 7): the y coordinate decides; other rows do not matter.
    cv::Mat transform = (cv::Mat_<float>(3, 4) << 0, 1, 0, 7, 9, 9, 9, 9, -5, 3, 1, 0);
    std::vector<int> out = {42, 43, 44, 45};
    float yaw = 2.f;
    EXPECT_EQ(getOccludingContourIndex(shape, transform, yaw, {{0, 1, 2}, {3}}, out), 0);
    // Positive yaw takes the largest value, y = 5 at vertex 1, while the zero yaw below takes the
    // smallest, −1 at vertex 2. The four old entries are replaced.
    EXPECT_EQ(out, (std::vector<int>{1, 3}));
    yaw = 0.f;
    getOccludingContourIndex(shape, transform, yaw, {{0, 1, 2}, {3, 0}}, out);
    EXPECT_EQ(out, (std::vector<int>{2, 0}));  // vertex 0 and 4 tie at y = 0, 3 is higher
    getOccludingContourIndex(shape, transform, yaw, {}, out);
    EXPECT_TRUE(out.empty());
    EXPECT_THROW(getOccludingContourIndex(shape, transform, yaw, {{5}}, out), std::invalid_argument);
    EXPECT_THROW(getOccludingContourIndex(shape, transform, yaw, {{}}, out), std::invalid_argument);
}

}  // namespace
