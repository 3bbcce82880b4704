/*
 * Decides whether a frame shows a hand by resizing it, running one pass and comparing the first
 * two scores.
 */
#include "sdk/detectors/gesture_pre_detect.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "sdk/foundation/sdk_log.h"

namespace vqailib {

GesturePreDetect::GesturePreDetect() = default;

GesturePreDetect::~GesturePreDetect() = default;

int GesturePreDetect::Detect(const cv::Mat& frame) {
    if (input_shape_[2] <= 0 || input_shape_[3] <= 0) {
        VQ_LOGE("gesture predetect model init failed\n");
        return -510;
    }
    if (frame.empty() || frame.type() != CV_8UC4) {
        return -101;
    }
    cv::Mat resized;
    cv::resize(frame, resized, cv::Size(input_shape_[3], input_shape_[2]), 0, 0, cv::INTER_LINEAR);
    // Converting after the resize swaps channels only on the small image, and leaves the caller's
    // frame unchanged.
    cv::cvtColor(resized, resized, cv::COLOR_BGRA2RGBA);
    if (ForwardInternal(resized.data) != 0) {
        return -513;
    }
    const std::vector<float>* scores = FirstOutputBuffer();
    if (scores->size() < 2) {
        return -513;
    }
    // A NaN score makes the comparison false and so counts as no hand.
    return (*scores)[0] > (*scores)[1] ? 0 : -512;
}

}  // namespace vqailib
