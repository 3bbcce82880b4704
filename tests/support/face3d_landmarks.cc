/*
 * Produces 2D landmarks with a known head pose as input for the 3D fit. A pose goes through the
 * fitter's own matrix conversion and a pinhole projection to give 68 image points.
 * Face94FromFace68 then spreads those over the 94-point layout by inverting the conversion, first
 * the one-to-one entries and then the midpoint pairs.
 */
#include "support/face3d_landmarks.h"

#include <cmath>
#include <opencv2/core.hpp>

#include "3DFaceLib/CameraMatrix.h"
#include "support/bundle_writer.h"

namespace nimbo_test {

namespace {

// 94-point source of each 68-point landmark (−1: 60 and 64, absent).
int Face94Source(int p) {
    static const int kSource[66] = {68, 69, 70, 71, 72, 73, 74, 75, 77, 79, 80, 81, 82, 83, 84, 85, 86,
                                    0,  1,  2,  3,  4,  12, 11, 10, 9,  8,  33, 34, 36, 32, 37, 38, 39,
                                    40, 41, 16, 23, 22, 20, 18, 17, 28, 30, 31, 24, 25, 26, 45, 56, 55,
                                    54, 53, 52, 51, 50, 49, 48, 47, 46, 65, 64, 63, 60, 59, 58};
    if (p == 60 || p == 64) return -1;
    // The table has no entries for 60 and 64, so later indices close up: 61 reads entry 60 (slot
    // 65) and 65 reads entry 63 (slot 60).
    return kSource[p < 60 ? p : (p < 64 ? p - 1 : p - 2)];
}

}  // namespace

double Face3DCamera::Focal() const {
    // Dividing by 360 halves the angle and turns degrees into radians. Height 720 and fov 60 give
    // 360 / tan(30°), about 623.5 pixels.
    return double(int(height * 0.5)) / std::tan(double(fov) * CV_PI / 360.0);
}

std::vector<float> BundleHeadPose(float pitch, float yaw) {
    return {pitch, yaw, 0.f, 10.f, -5.f, 500.f};
}

std::vector<cv::Point2f> ProjectBundleLandmarks(const std::vector<float>& pose, const Face3DCamera& camera) {
    cv::Mat Rt;
    poseParams2TransformMatrix(pose, Rt);
    const double f = camera.Focal(), cx = int(camera.width * 0.5), cy = int(camera.height * 0.5);
    std::vector<cv::Point2f> out;
    for (const cv::Point3f& X : BundleFaceLandmarks()) {
        double c[3];
        for (int r = 0; r < 3; ++r)
            c[r] = Rt.at<float>(r, 0) * X.x + Rt.at<float>(r, 1) * X.y + Rt.at<float>(r, 2) * X.z + Rt.at<float>(r, 3);
        // The division by depth needs c[2] to be non-zero. With the default camera, one model unit
        // at depth 500 covers about 1.25 pixels.
        out.emplace_back(float(c[0] * f / c[2] + cx), float(c[1] * f / c[2] + cy));
    }
    return out;
}

std::vector<cv::Point2f> Face94FromFace68(const std::vector<cv::Point2f>& points68) {
    // Slot 30 is the nose tip. at() throws if it is missing, but the unchecked reads below need
    // all 68 points.
    std::vector<cv::Point2f> in(94, points68.at(30));
    for (int p = 0; p < 68; ++p) {
        const int s = Face94Source(p);
        if (s >= 0) in[size_t(s)] = points68[size_t(p)];
    }
    // Landmarks the conversion takes as midpoints of two 94-point entries.
    const int kMidPairs[][3] = {{18, 7, 1},   {19, 6, 2},  {20, 5, 3},   {23, 13, 11},
                                {24, 14, 10}, {25, 15, 9}, {28, 34, 44}, {29, 35, 43}};
    // Both entries of a pair get the same point, so their midpoint is that point: slots 5 and 3
    // both hold landmark 20.
    for (const auto& m : kMidPairs) in[size_t(m[1])] = in[size_t(m[2])] = points68[size_t(m[0])];
    return in;
}

}  // namespace nimbo_test
