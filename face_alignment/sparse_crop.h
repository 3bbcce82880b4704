#ifndef FACE_ALIGNMENT_SPARSE_CROP_H_
#define FACE_ALIGNMENT_SPARSE_CROP_H_

#include <vector>

#include <opencv2/core/types.hpp>

#include "face_alignment/jx_affine_transform.h"

namespace krni {
class Mat;
}

// Smallest and largest x and y of the points; FLT_MAX and -FLT_MAX for none.
void PointBounds(const std::vector<cv::Point2f>& points, cv::Point2f& min, cv::Point2f& max);

// Crops the sparse network's square input around a tracked face. The points
// are the previous shape already mapped by m; their bounding box, enlarged by
// scale to a square side (2 when that is 0), is placed so that it fills width
// pixels with its centre at the crop centre. t receives the transform from
// image to crop: width / side times m, shifted by the box centre; mirror flips
// it left to right. The source is warped into the caller's crop (bilinear,
// constant border 0) on the device of the mats. Returns the warp's status code,
// 0 on success, with t set in either case; without points nothing is warped,
// t is six zeros and the code is 0x1000.
int CropSparseRegion(krni::Mat& source, krni::Mat& crop, const std::vector<cv::Point2f>& points,
                     const JXAffineTransform& m, float scale, int width, bool mirror, JXAffineTransform& t);

// Warps source into crop with t (source to crop), bilinear, constant border 0,
// no command queue; the status code of the warp.
int WarpCrop(krni::Mat& source, krni::Mat& crop, const JXAffineTransform& t);

#endif  // FACE_ALIGNMENT_SPARSE_CROP_H_
