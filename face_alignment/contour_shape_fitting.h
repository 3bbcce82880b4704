#ifndef FACE_ALIGNMENT_CONTOUR_SHAPE_FITTING_H_
#define FACE_ALIGNMENT_CONTOUR_SHAPE_FITTING_H_

#include <cstdint>
#include <vector>

#include <Eigen/Core>
#include <opencv2/core/types.hpp>

struct PoseFittingModel;

// FitShape with the 18 contour landmarks of the 82-point layout: each is
// matched to the silhouette vertex of the nearest contour line, the match
// renewed after the first two of three steps and kept in the record's
// contour_vertex_ids (36 entries: 0-17 the current match, 18-35 the second-
// nearest vertices on a first call, else the match this call began with).
// A first call (no stored match) starts from the landmarks' bounding box
// whatever the stored scale and fits the base landmarks alone in its first
// step. Leaves the contour rows of the record's point model holding the last
// step's vertices. Landmarks other than 82 points leave everything untouched.
void FitShapeWithContour(PoseFittingModel& record, Eigen::VectorXf& pose_out, Eigen::VectorXf& coefficients_out,
                         const std::vector<cv::Point2f>& landmarks);

// For each contour landmark (a row of the m x 2 matrix, image pixels) the
// silhouette vertex (FindSilhouetteVertices) whose image position is nearest,
// the lowest line index on ties; with take_second also the second nearest
// (the nearest again when there is no other line within 9999 pixels). A
// landmark matrix without two columns prints "Invalid contourlandmarks" and
// leaves matches untouched.
void MatchContourLandmarks(const Eigen::MatrixXf& vertices, const Eigen::VectorXf& pose,
                           const Eigen::MatrixXf& contour_landmarks, std::vector<std::vector<int32_t>>& matches,
                           bool take_second);

// One silhouette vertex per contour line of the process-wide model for the
// vertices (V x 3, model units) rotated by the pose: the smallest rotated x on
// lines of the first half, the largest on the second half; on the middle lines
// L/2 - 1 to L/2 + 2 the largest rotated y, replaced by the line's first vertex
// while (line - L/2) * w2 > -0.02. Ties go to the earliest vertex. With
// with_positions, positions becomes L x 2: the weak-perspective image position
// of each chosen vertex.
void FindSilhouetteVertices(const Eigen::MatrixXf& vertices, const Eigen::VectorXf& pose, std::vector<int32_t>& ids,
                            bool with_positions, Eigen::MatrixXf& positions);

#endif  // FACE_ALIGNMENT_CONTOUR_SHAPE_FITTING_H_
