/*
 * Turns a face's 256 landmarks into the fixed-size picture a face network takes.
 * AssembleAlignedFacePoints copies the points and moves them into the coordinates of the image at
 * hand; WarpAlignedFaceCrop derives a 2x3 map from such points and samples the crop with it. They
 * share no state, so the caller carries the points from one to the other and must check both
 * return codes.
 */
#include "sdk/detectors/aligned_face_crop.h"

#include <cmath>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "sdk/foundation/detect_feature_protocol.h"
#include "sdk/foundation/face_crop_geometry.h"
#include "sdk/foundation/image_data_coords.h"
#include "sdk/framework/krn_lib.h"

namespace vqailib {

int AssembleAlignedFacePoints(VQImageData* image, const DetectFeatureProtocol* face, float (*points)[2]) {
    if (!face || !points || face->GetPointsCount(0) != kAlignedFacePointCount) {
        return -20;
    }
    const DetectFeatureProtocol::Point2f* source = face->GetPoint2fList(0);
    if (!source) {
        return -20;
    }
    for (size_t i = 0; i < kAlignedFacePointCount; ++i) {
        points[i][0] = source[i][0];
        points[i][1] = source[i][1];
    }
    RotatePointsToNewImageDataCoords(points, kAlignedFacePointCount, face->GetImageSize(0), image);
    return 0;
}

bool AllFinite(const float* values, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (!std::isfinite(values[i])) {
            return false;
        }
    }
    return true;
}

int WarpAlignedFaceCrop(KRNLib* unit, const cv::Mat& bgra, const float (*points)[2], cv::Mat* crop) {
    if (!points || !crop || !AllFinite(&points[0][0], 2 * kAlignedFacePointCount)) {
        return -20;
    }
    std::map<std::string, std::vector<int>> inputs;
    if (unit) {
        inputs = unit->GetAllInputDimsInner();
    }
    // The map is ordered by name, so "first" means the first input name in sort order; dims of {1,
    // 3, 112, 96} give width 96 and height 112.
    const std::vector<int>* dims = inputs.empty() ? nullptr : &inputs.begin()->second;
    const int width = dims && dims->size() >= 4 ? (*dims)[3] : 0;
    const int height = dims && dims->size() >= 4 ? (*dims)[2] : 0;
    if (width <= 0 || height <= 0) {
        crop->release();
        return 0;
    }
    const std::vector<float> t = ComputeFaceCropTransform(points, 1.0f, width, height, {0, 0, 0, 0}, 0);
    // A singular map would sample one image point for the whole crop.
    if (t.size() != 6 || !AllFinite(t.data(), t.size()) ||
        static_cast<double>(t[0]) * t[4] - static_cast<double>(t[1]) * t[3] == 0.0) {
        return -20;
    }
    float m[6] = {t[0], t[1], t[2], t[3], t[4], t[5]};
    // The header borrows m instead of copying it, so m must live until the warp is done.
    const cv::Mat crop_to_image(2, 3, CV_32F, m);
    // WARP_INVERSE_MAP makes OpenCV use the matrix as crop-to-image; without it the matrix would
    // be inverted first.
    cv::warpAffine(bgra, *crop, crop_to_image, cv::Size(width, height), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                   cv::BORDER_CONSTANT, cv::Scalar::all(0));
    return 0;
}

}  // namespace vqailib
