#ifndef NIMBO_3DFACELIB_FITTINGFACE_H_
#define NIMBO_3DFACELIB_FITTINGFACE_H_

#include <utility>
#include <vector>

#include <opencv2/core.hpp>

// Linear fits of morphable-model coefficients to 2D landmarks. Stateless.
//
// A shape is a 3N x 1 CV_32F column (vertex v at rows 3v..3v+2); a basis is
// 3N x m CV_32F, one displacement field per column. Landmark i corresponds to
// model vertex vertices[i]. Under the perspective camera a vertex X projects
// to the first two entries of S·(x·f/z' + c.x, y·f/z' + c.y, 1), with
// (x, y, z) = M·(X, 1) and z' = max(z, 0.001): S is a 3 x 3 image transform,
// M a 3 x 4 model-view [R | t]. Length mismatches that a function checks
// throw std::invalid_argument with the condition; short lists read with
// bounds checks throw std::out_of_range before any output is written.

// Image points of the listed vertices of shape.
std::vector<cv::Point2f> ProjectPerspective(const cv::Mat& shape, const cv::Mat& S, const cv::Mat& M,
                                            const std::vector<int>& vertices, float f, const cv::Point2f& c);
// Σ‖projectedᵢ − landmarkᵢ‖ / (n·√(w² + h²)), w and h the integer bounding
// box of the landmarks (floor of the greatest minus floor of the least
// coordinate, plus 1), the diagonal formed in double for any finite landmarks.
float fitShapeWithPerspective_nme(const cv::Mat& shape, const std::vector<cv::Point2f>& landmarks,
                                  const std::vector<int>& vertices, const cv::Mat& S, const cv::Mat& M, float f,
                                  const cv::Point2f& c);
// Ridge fit of the linearised perspective projection: coefficients (m values)
// minimise ‖A·x + b‖² + Σ λⱼxⱼ². weights[i] scales the vertical equation of
// landmark i only. Needs n weights and m λ values. Returns 0.
int fitShapeWithPerspective_weight(const cv::Mat& mean, const cv::Mat& basis,
                                   const std::vector<cv::Point2f>& landmarks, const std::vector<int>& vertices,
                                   const cv::Mat& S, const cv::Mat& M, float f, const cv::Point2f& c,
                                   const std::vector<float>& weights, std::vector<float>& coefficients,
                                   std::vector<float> lambdas);
// As above with one (x weight, y weight) pair per landmark.
int fitShapeWithPerspective_weight(const cv::Mat& mean, const cv::Mat& basis,
                                   const std::vector<cv::Point2f>& landmarks, const std::vector<int>& vertices,
                                   const cv::Mat& S, const cv::Mat& M, float f, const cv::Point2f& c,
                                   const std::vector<std::pair<float, float>>& weights,
                                   std::vector<float>& coefficients, std::vector<float> lambdas);
// As the float-weight form with one λ for every column.
int fitShapeWithPerspective_weight(const cv::Mat& mean, const cv::Mat& basis,
                                   const std::vector<cv::Point2f>& landmarks, const std::vector<int>& vertices,
                                   const cv::Mat& S, const cv::Mat& M, float f, const cv::Point2f& c,
                                   const std::vector<float>& weights, std::vector<float>& coefficients,
                                   float lambda);

// Eye-blink fit on the 46-component expression basis (0/1 blink left/right,
// 8/9 wide left/right). Reads landmarks 37..47 and vertices[37..44]; with
// refine, every listed vertex. Without refine the blink and wide coefficients
// are rescaled by the fitted full closure; with refine the fitted values are
// added. Returns 0.
int fitEyeblinkWithPerspective_weight_V3(const cv::Mat& shape, const cv::Mat& expression_basis,
                                         const std::vector<cv::Point2f>& landmarks,
                                         const std::vector<int>& vertices, const cv::Mat& S, const cv::Mat& M,
                                         float f, const cv::Point2f& c, const std::vector<float>& unused,
                                         std::vector<float>& coefficients, float lambda, bool refine,
                                         float blink_left, float blink_right);
// The same on the 52 blend-shape slots (22/42 blink, 39/51 wide).
int fitEyeblinkWithPerspective_weight(const cv::Mat& shape, const cv::Mat& expression_basis,
                                      const std::vector<cv::Point2f>& landmarks, const std::vector<int>& vertices,
                                      const cv::Mat& S, const cv::Mat& M, float f, const cv::Point2f& c,
                                      const std::vector<float>& unused, std::vector<float>& coefficients,
                                      float lambda, bool refine, float blink_left, float blink_right);

// Ridge fit through a 3 x 4 affine camera P (last row (0, 0, 0, 1)); m x 1.
cv::Mat FittingFaceFast(const cv::Mat& mean, const cv::Mat& basis, const std::vector<cv::Point2f>& landmarks,
                        const std::vector<int>& vertices, const cv::Mat& P, float lambda);
// As FittingFaceFast with landmark i weighted by weights[vertices[i]]².
cv::Mat FittingFaceFast_with_weight(const cv::Mat& mean, const cv::Mat& basis,
                                    const std::vector<cv::Point2f>& landmarks, const std::vector<int>& vertices,
                                    const cv::Mat& P, std::vector<float> weights, float lambda);
// Ridge fit of the listed vertices onto 3D targets, without a camera; m x 1.
cv::Mat FittingFaceFastforbolu(const cv::Mat& mean, const cv::Mat& basis, const std::vector<cv::Point3f>& targets,
                               const std::vector<int>& vertices, float lambda);

#endif  // NIMBO_3DFACELIB_FITTINGFACE_H_
