#ifndef FACE_ALIGNMENT_POSE_ESTIMATOR_H_
#define FACE_ALIGNMENT_POSE_ESTIMATOR_H_

#include <vector>

#include <opencv2/core/types.hpp>

#include "face_alignment/jx_face_alignment_api.h"

// Head pose and 3D shape of one face from its landmarks, on the process-wide
// pose model.
struct PoseEstimate {
    // Euler angles about x, y, z (RotationMatrixToEuler), radians or degrees.
    float angles[3] = {0.0f, 0.0f, 0.0f};
    // 4 x 4 row by row: rotation, translation in the fourth column.
    float pose_matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // One point per mesh vertex of the model, or empty.
    std::vector<cv::Point3f> vertices;
    // Shape coefficients 6 to 15 of the fit.
    std::vector<float> coefficient_excerpt;
    float focal_length = 0.0f;
    float principal_x = 0.0f;
    float principal_y = 0.0f;
};

// The estimate returned whenever EstimatePose cannot run: zero angles, the
// identity matrix, 1000 vertices at the origin, no coefficients, zero camera.
PoseEstimate DefaultPoseEstimate();

// Estimates the head pose of 82, 86, 90 or 94 landmarks (image pixels; 86
// use their first 82, 90 and 94 are reduced to 82): removes the in-plane
// rotation against MeanShape82 about the principal point, fits the model's
// weak-perspective pose and shape (with the silhouette contour when
// use_contour), refines the pose with a pinhole camera of the focal length
// (both axes) and principal point, and composes angles (from the
// weak-perspective rotation), the pose matrix and, with_vertices, the mesh.
// use_shared_model fits the process-wide shared record (created on first use)
// so the next call continues from this one; otherwise a fresh record. Prints
// "ERROR: pose estimate not global init." without a loaded model and "ERROR:
// number of points doesn't match." for another count, and returns the
// default estimate then, and when the refinement fails.
PoseEstimate EstimatePose(std::vector<cv::Point2f> points, bool with_vertices, bool in_degrees, float focal_length,
                          float principal_x, float principal_y, bool use_shared_model = false,
                          bool use_contour = false);

// The face alignment handle's pose-estimator slot. Carries no data: its
// presence lets a handle answer head-pose requests.
class PoseEstimator {
public:
    PoseEstimator() = default;
    // Releases the process-wide shared fitting record.
    ~PoseEstimator();
    PoseEstimator(const PoseEstimator&) = delete;
    PoseEstimator& operator=(const PoseEstimator&) = delete;

    // 0; nothing to release before destruction.
    int Uninit() { return 0; }
};

// The work of a head-pose request once the interface lock is held and the
// handle holds a PoseEstimator: the record's 94-point list through
// EstimatePose (vertices on, no shared record, no contour), then the angles,
// the pose matrix and the first 1000 vertices (zeros after the vertices the
// estimate has) into the result. 0, also for the default estimate; -99 for a
// null result; -110 with the line "Get Face Shape 3D with wrong pts num : <n>"
// when the record's groups hold neither 130 nor 256 points or a part count
// exceeds its group's slots. The result is written only on 0.
int ComputeFaceShape3D(bool in_degrees, jx_face_shape_3d_t* result, float focal_length, float principal_x,
                       float principal_y, const jx_face_shape_t& shape);

#endif  // FACE_ALIGNMENT_POSE_ESTIMATOR_H_
