/*
 * Times two ways of bringing one random camera frame into orientations 2 to 4: a general affine
 * warp and CVMatApplyOrientation. Both report source bytes per second, 3,686,400 per iteration, so
 * their rates compare directly.
 */
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "sdk/foundation/mat_transform.h"

namespace {

// A 1280 x 720 BGRA camera frame.
cv::Mat Frame() {
    cv::Mat frame(720, 1280, CV_8UC4);
    cv::RNG(3).fill(frame, cv::RNG::UNIFORM, 0, 256);
    return frame;
}

// Arg: orientation 2, 3 or 4.
void BM_OrientationByWarp(benchmark::State& state) {
    const cv::Mat frame = Frame();
    // Built from the last pixel coordinates, 1279 and 719, while the output size below starts from
    // the full 1280 x 720.
    const vqailib::VQAffineTransform t = vqailib::ComputeFaceTransform(
        static_cast<vqailib::DeviceOrientation>(state.range(0)), frame.cols - 1.0f, frame.rows - 1.0f);
    float w = frame.cols, h = frame.rows;
    // Overwrites w and h with the transformed size, so it has to run before they size the output.
    vqailib::VQAISize2fApplyTransform(&w, &h, t);
    // Row by row: x' = a*x + c*y + tx and y' = b*x + d*y + ty.
    const cv::Matx23f m(t.a, t.c, t.tx, t.b, t.d, t.ty);
    cv::Mat out;
    for (auto _ : state) {
        cv::warpAffine(frame, out, m, cv::Size(static_cast<int>(w), static_cast<int>(h)), cv::INTER_LINEAR,
                       cv::BORDER_CONSTANT, cv::Scalar::all(0));
        benchmark::DoNotOptimize(out.data);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.total() * frame.elemSize()));
}
BENCHMARK(BM_OrientationByWarp)->DenseRange(2, 4)->Unit(benchmark::kMicrosecond);

void BM_CVMatApplyOrientation(benchmark::State& state) {
    const cv::Mat frame = Frame();
    cv::Mat out;
    for (auto _ : state) {
        vqailib::CVMatApplyOrientation(frame, &out, static_cast<vqailib::DeviceOrientation>(state.range(0)));
        benchmark::DoNotOptimize(out.data);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.total() * frame.elemSize()));
}
BENCHMARK(BM_CVMatApplyOrientation)->DenseRange(2, 4)->Unit(benchmark::kMicrosecond);

}  // namespace
