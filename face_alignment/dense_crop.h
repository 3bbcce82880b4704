#ifndef FACE_ALIGNMENT_DENSE_CROP_H_
#define FACE_ALIGNMENT_DENSE_CROP_H_

#include <opencv2/core/types.hpp>
#include <vector>

#include "face_alignment/jx_affine_transform.h"

namespace krni {
class Mat;
}

// Crops one region of the dense network's input: the points (already turned
// upright by m) span a box, enlarged by scale and raised to at least 6 pixels
// a side, with neither side below half the other; t maps image pixels through
// m onto the crop, the box centre at (width / 2, width / 2), both axes scaled
// by width over the box side; mirror flips it left to right. The gray image is
// warped into the caller's crop (bilinear, border 0). Returns the warp's code,
// t set in either case.
int CropDenseRegion(krni::Mat& gray, krni::Mat& crop, const std::vector<cv::Point2f>& points,
                    const JXAffineTransform& m, JXAffineTransform& t, float scale, int width, bool mirror);

// The dense shape (158 points, image pixels) from the network's 158 crop
// points: values 0-42 through inverse_1, 43-85 through inverse_2, 86-157
// through inverse_3, in the order of the dense layout.
void MapDenseOutput(const std::vector<cv::Point2f>& values, const JXAffineTransform& inverse_1,
                    const JXAffineTransform& inverse_2, const JXAffineTransform& inverse_3,
                    std::vector<cv::Point2f>& out);

#endif  // FACE_ALIGNMENT_DENSE_CROP_H_
