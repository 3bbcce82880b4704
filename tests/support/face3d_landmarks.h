#ifndef NIMBO_TESTS_SUPPORT_FACE3D_LANDMARKS_H_
#define NIMBO_TESTS_SUPPORT_FACE3D_LANDMARKS_H_

#include <opencv2/core/types.hpp>
#include <vector>

namespace nimbo_test {

// The camera of the 3D fits: f = (height / 2) / tan(fov / 2), principal
// point at half the width and height (truncated).
struct Face3DCamera {
    int width = 1280;
    int height = 720;
    float fov = 60.f;
    double Focal() const;
};

// (pitch, yaw, roll, tx, ty, tz) of the written face in front of the
// camera: no roll, slightly off centre, 500 model units away.
std::vector<float> BundleHeadPose(float pitch, float yaw);

// The 68 landmarks of the bundle writer's face (support/bundle_writer.h)
// under pose (pitch, yaw, roll in degrees, tx, ty, tz, as the fitter's
// poseParams2TransformMatrix reads it), projected through the camera.
std::vector<cv::Point2f> ProjectBundleLandmarks(const std::vector<float>& pose, const Face3DCamera& camera = {});

// A 94-point layout whose 68-point conversion gives back the 68 points
// (60 and 64, which that layout lacks, come back as (0, 0)); points the
// conversion does not read sit on the nose tip.
std::vector<cv::Point2f> Face94FromFace68(const std::vector<cv::Point2f>& points68);

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_FACE3D_LANDMARKS_H_
