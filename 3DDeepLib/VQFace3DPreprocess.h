#ifndef NIMBO_3DDEEPLIB_VQFACE3DPREPROCESS_H_
#define NIMBO_3DDEEPLIB_VQFACE3DPREPROCESS_H_

#include <vector>

#include <opencv2/core.hpp>

// 2D geometry of the 3D face pipelines: the similarity between two point sets
// and the crop of the expression network's input. An affine array m maps
// (x, y) to (m0·x + m1·y + m2, m3·x + m4·y + m5).

// 1 x D CV_32F column means of an N x D CV_32F point set.
cv::Mat VQFace3D_meanAxis0(const cv::Mat& X);
// A with the row b subtracted from every row. Throws std::invalid_argument
// unless b has as many columns as A.
cv::Mat VQFace3D_elementwiseMinus(const cv::Mat& A, const cv::Mat& b);
// 1 x D population variance of each column.
cv::Mat VQFace3D_varAxis0(const cv::Mat& X);
// Number of singular values of M above 1e-4.
int VQFace3D_MatrixRank(cv::Mat M);
// (D + 1) x (D + 1) CV_32F similarity [[c·B, t], [0, 1]] mapping the rows of
// src (N x D CV_32F) onto those of dst. Empty when it does not exist: no
// spread in src (coincident points) or a non-finite scale. Throws
// std::invalid_argument for sets of different shape or type.
cv::Mat VQFace3D_similarTransform(cv::Mat src, cv::Mat dst);

// Signed angle of p1 against p2 (radians, −π … π for p2 = (1, 0)); 0 for a
// zero vector. Returns 0.
int angle_of_vector(cv::Point2f p1, cv::Point2f p2, float& angle);
// m ← rotation by angle about (cx, cy). Returns −1 for a null m, else 0.
int get_rotamat(float angle, int cx, int cy, float* m);
// out ← inverse of the affine in; in and out may be the same array. Nothing
// happens when either is null. Returns 0.
int cal_affine_back_qxr(const float* in, float* out);

namespace VQFace3D {

// 3 x 3 similarity of src onto dst (same count); empty when none exists.
cv::Mat similarTransform(std::vector<cv::Point2f> src, std::vector<cv::Point2f> dst);
// 2 x 3 CV_32F transform from the image onto the width x height network
// input: the face square levelled on points 43 → 53. Throws std::out_of_range
// for fewer than 54 points.
cv::Mat rectTransform(std::vector<cv::Point2f> points, int height, int width);
// Nearest-neighbour warp in 16.16 fixed point into dst (rows x cols
// CV_8UC4, bytes 0-2 from the source, byte 3 zero). m (or its inverse when
// invert is set) is read as a similarity from dst to src coordinates. Returns
// −1 with dst black when src is missing or not CV_8UC4, m is null, dst is
// empty, or the transform does not fit the fixed-point range; else 0.
int cropImgByAff(cv::Mat src, cv::Mat& dst, const float* m, int cols, int rows, bool invert);

}  // namespace VQFace3D

#endif  // NIMBO_3DDEEPLIB_VQFACE3DPREPROCESS_H_
