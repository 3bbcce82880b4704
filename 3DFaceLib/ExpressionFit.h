#ifndef NIMBO_3DFACELIB_EXPRESSIONFIT_H_
#define NIMBO_3DFACELIB_EXPRESSIONFIT_H_

#include <vector>

#include <opencv2/core.hpp>

// Ridge-regularised fits of expression blend-shape weights. Stateless.
//
// A shape is a 3V x 1 CV_32F column (vertex v at rows 3v … 3v+2); a basis is
// 3V x m CV_32F, one displacement field per column; landmark i corresponds
// to vertex ids[i]. Every fit builds a design matrix A of the listed
// vertices' basis rows and the residual r = model − landmarks, and solves
// (AᵀA + ridge)·x = Aᵀ·r, so the weights explain the model's offset from
// the landmarks (subtract the displacement to move the model onto them).
// Mismatched sizes throw std::invalid_argument with the violated condition;
// a vertex outside the shape throws std::out_of_range. A singular system is
// not reported: the solver's answer is returned.

// Affine camera Cam (3 x 4 CV_32F; its left 3 x 3 block R turns the
// displacements): all three rows of each landmark (x, y, 1) enter; ridge
// lambda·I; LDLT. m weights.
std::vector<float> FitExpressionBlendshape_Fast(const cv::Mat& shape, const cv::Mat& basis,
                                                const std::vector<cv::Point2f>& landmarks,
                                                const std::vector<int>& ids, const cv::Mat& camera, float lambda);
// As above with the three rows of landmark i weighted by weightList[i] and
// ridge diag(lambda) (m values).
std::vector<float> FitExpressionBlendshape_Fast_with_weight(const cv::Mat& shape, const cv::Mat& blenshape,
                                                            const std::vector<cv::Point2f>& landmarks,
                                                            const std::vector<int>& mapping_3d,
                                                            const cv::Mat& camera,
                                                            const std::vector<float>& weightList,
                                                            const std::vector<float>& lambda);
// The same ridge lambda for every column.
std::vector<float> FitExpressionBlendshape_Fast_with_weight(const cv::Mat& shape, const cv::Mat& blenshape,
                                                            const std::vector<cv::Point2f>& landmarks,
                                                            const std::vector<int>& mapping_3d,
                                                            const cv::Mat& camera,
                                                            const std::vector<float>& weightList, float lambda);
// 3D targets without a camera; column-pivoting QR of the normal matrix.
std::vector<float> FitExpressionBlendshapeforbolu(const cv::Mat& shape, const cv::Mat& basis,
                                                  const std::vector<cv::Point3f>& targets,
                                                  const std::vector<int>& ids, float lambda);
// Non-negative weights under the perspective camera: a vertex maps through
// the model transform T (3 x 4), then (x·f/z + c.x, y·f/z + c.y) with z
// clamped to at least 0.001, then the image transform K (3 x 3). Two rows per
// landmark; weights[i] scales only the vertical one. Ridge diag(ridge) (m
// values); at most 25 passive solves, tolerance 1e-10. out ← m weights;
// returns 0.
int fitExpWithPerspective_weight_nnls(const cv::Mat& shape, const cv::Mat& basis,
                                      const std::vector<cv::Point2f>& landmarks,
                                      const std::vector<int>& mapping_3d, const cv::Mat& K, const cv::Mat& T,
                                      float f, const cv::Point2f& c, const std::vector<float>& weights,
                                      std::vector<float>& out, std::vector<float> ridge);

class VQExpFit {
public:
    // Projects basis·coefficients onto the columns named by parts (over all
    // whole vertices of the basis), ridge lambda·I; one weight per part.
    // The second matrix is not read.
    static std::vector<float> fit_part_exp(const cv::Mat& basis, const cv::Mat& unused,
                                           const std::vector<float>& coefficients, const std::vector<int>& parts,
                                           float lambda);
};

#endif  // NIMBO_3DFACELIB_EXPRESSIONFIT_H_
