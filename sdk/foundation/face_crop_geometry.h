#ifndef SDK_FOUNDATION_FACE_CROP_GEOMETRY_H_
#define SDK_FOUNDATION_FACE_CROP_GEOMETRY_H_

#include <vector>

#include <opencv2/core/mat.hpp>

// The transform between an aligned face crop and the face in the camera
// image, from landmarks. Matrices are CV_32F, one point per row. The crop
// transform is six floats in row order: crop (u, v) -> image
// (a0 u + a1 v + a2, a3 u + a4 v + a5), for an inverse-map warp.

namespace vqailib {

// 1 x cols: the mean of each column.
cv::Mat meanAxis0(const cv::Mat& m);

// a minus `row` from every row; empty when row is not 1 x a.cols.
cv::Mat elementwiseMinus(const cv::Mat& a, const cv::Mat& row);

// 1 x cols: the population variance of each column.
cv::Mat varAxis0(const cv::Mat& m);

// Number of singular values above 0.0001.
int MatrixRank(cv::Mat m);

// The (D + 1) x (D + 1) least-squares similarity (Umeyama) carrying the N
// points of src onto those of dst (both N x D, CV_32F). Empty when the two
// differ in shape or type, or hold no points.
cv::Mat similarTransform(cv::Mat src, cv::Mat dst);

// Rows 0 and 1 of similarTransform(points, the five-point reference face for
// width x height at `scale`) into rows 0 and 1 of `out`'s own storage, which
// must be CV_32F with 3 columns and at least 2 rows (else nothing is
// written). `points` holds five rows of (x, y).
void align_crop_transform_5pts_pzro2(const cv::Mat& out, const cv::Mat& points, float width, float height,
                                     float scale);

// The crop-to-image transform from five landmarks (count must be 5, else
// `out` is not written): the inverse of the image-to-reference similarity.
void align_point_transform_opencv(float (*points)[2], int count, float width, float height, float scale,
                                  float* out);

// The crop-to-image transform from seven landmarks: the crop's x axis runs
// from the middle of points 0, 1 to the middle of points 2, 3, its centre is
// the centroid of points 0..4 and its side covers scale x |p5 - p6|. `count`
// is not read; seven points must be there.
void align_point_transform_7points(cv::Point_<float>* points, int count, float size, float scale, float* out);

// Six-value crop transform of a face for a width x height crop. `points`
// holds at least 224 landmark pairs (a 256-point set); mode 1 reads 32, 44,
// 56, 68, 80, 175, 213 (width is the crop side), any other mode 222, 223, 80,
// 102, 120 onto the reference face scaled by 1 / scale. A scale not above
// 0.001 means 2.315. `extra_params` is not read. Empty when points is null.
std::vector<float> ComputeFaceCropTransform(const float (*points)[2], float scale, int width, int height,
                                            std::vector<float> extra_params, int mode);

}  // namespace vqailib

#endif  // SDK_FOUNDATION_FACE_CROP_GEOMETRY_H_
