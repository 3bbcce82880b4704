#include "sdk/detectors/aligned_face_crop.h"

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

cv::Mat WarpAlignedFaceCrop(KRNLib* unit, const cv::Mat& bgra, const float (*points)[2]) {
    cv::Mat crop;
    if (!unit || !points) {
        return crop;
    }
    const std::map<std::string, std::vector<int>> inputs = unit->GetAllInputDimsInner();
    const std::vector<int>* dims = inputs.empty() ? nullptr : &inputs.begin()->second;
    const int width = dims && dims->size() >= 4 ? (*dims)[3] : 0;
    const int height = dims && dims->size() >= 4 ? (*dims)[2] : 0;
    if (width <= 0 || height <= 0) {
        return crop;
    }
    const std::vector<float> t = ComputeFaceCropTransform(points, 1.0f, width, height, {0, 0, 0, 0}, 0);
    if (t.size() == 6) {
        float m[6] = {t[0], t[1], t[2], t[3], t[4], t[5]};
        const cv::Mat crop_to_image(2, 3, CV_32F, m);
        cv::warpAffine(bgra, crop, crop_to_image, cv::Size(width, height), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                       cv::BORDER_CONSTANT, cv::Scalar::all(0));
    }
    return crop;
}

}  // namespace vqailib
