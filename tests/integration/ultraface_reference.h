#ifndef NIMBO_TESTS_INTEGRATION_ULTRAFACE_REFERENCE_H_
#define NIMBO_TESTS_INTEGRATION_ULTRAFACE_REFERENCE_H_

// What OpenCV's own network reader makes of the public face detector: the
// yardstick of the integration tests that run it through the engine.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <opencv2/dnn.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "face_detect/ultraface.h"
#include "support/test_data.h"

namespace ultraface_reference {

// Both outputs of one pass, flattened.
struct Outputs {
    std::vector<float> scores, boxes;
};

// Path of ultraface/<name> in the outside data, "" when absent.
inline std::string Path(const std::string& name) { return nimbo_test::DataPath("ultraface/" + name); }

// test.jpg resized to the network input, packed BGR; empty when absent.
inline cv::Mat Photo() {
    const std::string photo = Path("test.jpg");
    cv::Mat image;
    if (!photo.empty()) cv::resize(cv::imread(photo), image, cv::Size(ultraface::kWidth, ultraface::kHeight));
    return image;
}

// The Caffe form `stem` run by OpenCV's own backend on one thread, on bgr as
// (pixel - 127) / 128 in RGB order (the engine's conversion done by hand).
inline Outputs RunOpenCV(const std::string& stem, const cv::Mat& bgr) {
    cv::dnn::Net net = cv::dnn::readNetFromCaffe(Path(stem + ".prototxt"), Path(stem + ".caffemodel"));
    net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    cv::setNumThreads(1);
    net.setInput(cv::dnn::blobFromImage(bgr, 1 / 128.0, cv::Size(), cv::Scalar(127, 127, 127), true));
    std::vector<cv::Mat> outs;
    net.forward(outs, std::vector<cv::String>{"scores", "boxes"});
    const auto flat = [](const cv::Mat& m) { return std::vector<float>(m.ptr<float>(), m.ptr<float>() + m.total()); };
    return {flat(outs[0]), flat(outs[1])};
}

// Largest absolute difference of two lists of one length.
inline float LargestDifference(const std::vector<float>& a, const std::vector<float>& b) {
    float largest = 0.f;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) largest = std::max(largest, std::fabs(a[i] - b[i]));
    return largest;
}

}  // namespace ultraface_reference

#endif  // NIMBO_TESTS_INTEGRATION_ULTRAFACE_REFERENCE_H_
