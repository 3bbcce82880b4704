#include <benchmark/benchmark.h>

#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "sdk/detectors/gesture_detect_centernet.h"

namespace {

// A 1280 x 720 BGRA camera frame.
cv::Mat HandBenchFrame() {
    cv::Mat frame(720, 1280, CV_8UC4);
    cv::RNG(5).fill(frame, cv::RNG::UNIFORM, 0, 256);
    return frame;
}

// The four outputs of a 32 x 32 grid: random heat below the threshold with
// one pooled peak, so decoding walks the whole grid.
std::map<std::string, std::vector<float>> HandBenchOutputs() {
    constexpr size_t area = 32 * 32;
    std::map<std::string, std::vector<float>> outputs;
    std::vector<float>& heat = outputs["output"];
    heat.resize(area);
    cv::RNG rng(7);
    for (float& v : heat) {
        v = rng.uniform(-6.0f, -1.0f);
    }
    heat[12 * 32 + 10] = 2.0f;
    outputs["mphm"] = heat;
    outputs["wh"].assign(2 * area, 4.0f);
    outputs["reg"].assign(2 * area, 0.5f);
    return outputs;
}

// The detector's work around the network: letterbox and decoding.
void BM_HandCenternetLetterboxAndDecode(benchmark::State& state) {
    const cv::Mat frame = HandBenchFrame();
    const auto outputs = HandBenchOutputs();
    cv::Mat input;
    std::vector<vqailib::VQBbox> boxes;
    for (auto _ : state) {
        vqailib::GestureDetectCenternet::Letterbox(frame, &input);
        vqailib::GestureDetectCenternet::DecodeBoxes(outputs, 32, 32, frame.rows, frame.cols, &boxes);
        benchmark::DoNotOptimize(input.data);
        benchmark::DoNotOptimize(boxes.data());
    }
}
BENCHMARK(BM_HandCenternetLetterboxAndDecode)->Unit(benchmark::kMicrosecond);

// Yardstick: OpenCV's resize and border copy of the same frame alone.
void BM_HandCenternetOpenCVResizeBorder(benchmark::State& state) {
    const cv::Mat frame = HandBenchFrame();
    cv::Mat scaled;
    cv::Mat input;
    for (auto _ : state) {
        cv::resize(frame, scaled, cv::Size(128, 72), 0, 0, cv::INTER_LINEAR);
        cv::copyMakeBorder(scaled, input, 28, 28, 0, 0, cv::BORDER_CONSTANT, cv::Scalar::all(0));
        benchmark::DoNotOptimize(input.data);
    }
}
BENCHMARK(BM_HandCenternetOpenCVResizeBorder)->Unit(benchmark::kMicrosecond);

}  // namespace
