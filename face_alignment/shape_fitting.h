#ifndef FACE_ALIGNMENT_SHAPE_FITTING_H_
#define FACE_ALIGNMENT_SHAPE_FITTING_H_

#include <vector>

#include <Eigen/Core>
#include <opencv2/core/types.hpp>

struct PoseFittingModel;

// Weak-perspective fit of the process-wide pose model to 82 landmarks: three
// regularised Gauss-Newton steps on the pose [s, w1, w2, w3, tx, ty] and the
// shape coefficients, over the 60 base landmarks. Starts from the record's
// pose and half its coefficients; a stored scale below 1e-4 (or NaN) restarts
// scale and translation from the landmarks' bounding box. The prior weight of
// coefficient i is 0.1 s / sigma_i^2 with the start scale. A step whose
// normal matrix is not positive definite, or that comes out non-finite,
// changes nothing. The record keeps the result; the outputs receive copies
// (pose 6, coefficients K). Landmarks other than 82 points leave everything
// untouched.
void FitShape(PoseFittingModel& record, Eigen::VectorXf& pose_out, Eigen::VectorXf& coefficients_out,
              const std::vector<cv::Point2f>& landmarks);

// Jacobian of the projection of S = mean + basis c (n = rows / 3 points) with
// respect to [scale, rotation increment (3), tx, ty, coefficients] (2n x
// (6 + K), rows u then v) and JtW = J^T diag(weights). The rotation columns
// belong to R (I + [d]x), as ApplyFitUpdate applies them. A weight vector of
// all ones is recognised and spares the row scaling.
void ComputeFitJacobian(const Eigen::VectorXf& coefficients, const Eigen::VectorXf& pose, const Eigen::VectorXf& mean,
                        const Eigen::MatrixXf& basis, Eigen::MatrixXf& jacobian, const Eigen::VectorXf& weights,
                        Eigen::MatrixXf& jacobian_t_weighted);

// Applies a step: scale and translation add, the rotation becomes
// R NearestRotation(I + [d1, d2, d3]x), and with more than six entries every
// coefficient adds its entry.
void ApplyFitUpdate(const Eigen::VectorXf& step, Eigen::VectorXf& coefficients, Eigen::VectorXf& pose);

// One regularised Gauss-Newton step towards the target (2n floats) with the
// given row weights and prior weights (6 + K): solves
// (J^T W J + Lambda) d = J^T W r - Lambda c through a Cholesky factorisation
// and applies d. 0, or -1 with nothing changed when the factorisation fails or
// the step is not finite.
int RunFitStep(const Eigen::VectorXf& target, const Eigen::VectorXf& mean, const Eigen::MatrixXf& basis,
               const Eigen::VectorXf& weights, const Eigen::VectorXf& prior_weights, Eigen::VectorXf& coefficients,
               Eigen::VectorXf& pose);

// Sets the scale and translation of the pose from the bounding box of the
// first n points of a blocked 2D target (n x values, then n y values) and the
// model's landmark box.
void StartPoseFromBox(const Eigen::VectorXf& target, Eigen::Index n, Eigen::VectorXf& pose);

// Prior weights for the record's current scale: 0 for the pose, then
// 0.1 s / sigma_i^2 per coefficient.
void SetPriorWeights(PoseFittingModel& record);

#endif  // FACE_ALIGNMENT_SHAPE_FITTING_H_
