/*
 * Runs the face network on frames of varying size. Forward needs a loaded instance; it pads the
 * frame, reshapes the input if the padded size differs, runs one pass and decodes the boxes,
 * stopping at the first step that fails.
 */
#include "sdk/detectors/dsp_detector.h"

#include <opencv2/core.hpp>

#include "sdk/foundation/sdk_log.h"

namespace vqailib {

DspDetector::DspDetector() {
    score_output_name_ = "296";
    box_output_name_ = "297";
}

DspDetector::~DspDetector() = default;

int DspDetector::Forward(const cv::Mat& frame, std::vector<DetectItemBaseFrame>* boxes) {
    if (!instance_ || input_blobs_.empty()) {
        return -30;
    }
    if (!boxes) {
        return -101;
    }
    // Cleared before any step can fail, so an error from here on leaves no boxes of an earlier
    // frame.
    boxes->clear();
    cv::Mat padded;
    VQAIPoint2f scale{1.0f, 1.0f};
    int code = ResizePadInput(frame, &padded, &scale);
    if (code != 0) {
        VQ_LOGE("ResizePadInput error:%d\n", code);
        return code;
    }
    if (padded.rows != first_input_dims_[2] || padded.cols != first_input_dims_[3]) {
        code = Reshape({{FirstInputName(), {1, 3, padded.rows, padded.cols}}}, false);
        if (code != 0) {
            return code;
        }
    }
    // The input is a bare pointer into padded, which must stay alive during the pass.
    ForwardBaseMulti({{FirstInputName(), padded.data}}, &code);
    if (code != 0) {
        return code;
    }
    return Postprocess(boxes, cv::Size(frame.cols, frame.rows), scale);
}

}  // namespace vqailib
