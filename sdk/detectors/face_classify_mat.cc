/*
 * Scores one yes/no attribute of a face by cropping its box from the frame, resizing the crop to
 * the network input and reading the first output value. The input shape must be set before Forward
 * runs, and the result goes into the caller's item.
 */
#include "sdk/detectors/face_classify_mat.h"

#include <algorithm>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "sdk/detectors/face_image_forward.h"
#include "sdk/foundation/detect_common_item_params.h"
#include "sdk/foundation/sdk_log.h"
#include "sdk/framework/region_utils.h"

namespace vqailib {

FaceClassifyMat::FaceClassifyMat() {
    input_convert_param_.scale.assign(4, 0.00392157f);
    input_convert_param_.bias.assign(4, -0.5f);
}

FaceClassifyMat::~FaceClassifyMat() = default;

int FaceClassifyMat::Forward(const cv::Mat& frame, VQDetectCommonItemParams* item) {
    if (input_shape_[2] <= 0 || input_shape_[3] <= 0) {
        VQ_LOGE("FaceClassifyMat model init failed\n");
        return -1;
    }
    if (!item || frame.empty() || frame.type() != CV_8UC4) {
        return -101;
    }
    const DetectItemBaseFrame& box = item->frame;
    // Edges are summed as floats, then truncated and clamped: x -5.5 with width 100 gives columns
    // 0 to 94.
    const int x0 = std::max(TruncateToInt(box.x), 0);
    const int y0 = std::max(TruncateToInt(box.y), 0);
    const int x1 = std::min(TruncateToInt(box.x + box.w), frame.cols);
    const int y1 = std::min(TruncateToInt(box.y + box.h), frame.rows);
    // Written as !(w > 0) so that a NaN size also selects the whole frame.
    const bool whole = !(box.w > 0.0f) || !(box.h > 0.0f) || x1 <= x0 || y1 <= y0;
    const cv::Mat region = whole ? frame : frame(cv::Rect(x0, y0, x1 - x0, y1 - y0));
    cv::Mat input;
    // cv::Size takes the width first, hence index 3 before 2.
    cv::resize(region, input, cv::Size(input_shape_[3], input_shape_[2]), 0, 0, cv::INTER_LINEAR);
    const std::vector<float>* scores = ForwardFaceImage(this, input);
    if (!scores) {
        return -1;
    }
    item->classifyConfidence = (*scores)[0];
    item->index = (*scores)[0] > kThreshold ? 1 : 0;
    return 0;
}

}  // namespace vqailib
