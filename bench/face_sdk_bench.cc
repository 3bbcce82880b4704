// The face SDK's own per-frame cost (colour, orientation, detection decision,
// merging, alignment and 3D bookkeeping) with the libraries and the detector
// replaced by instant fakes, beside the OpenCV operations a caller would
// otherwise run on the same 1280 x 720 BGRA frame.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "sdk/detectors/face_detect_result.h"
#include "sdk/detectors/jxkrn_face_sdk.h"
#include "support/fake_face_libraries.h"
#include "support/scripted_face_pipeline.h"

namespace {

cv::Mat FaceSdkBenchFrame() { return cv::Mat(720, 1280, CV_8UC4, cv::Scalar(60, 90, 120, 255)); }

void BM_FaceSdkProcessData(benchmark::State& state) {
    // Declared before the SDK, so the fakes are destroyed after it.
    nimbo_test::FakeFaceLibraries libs;
    const std::string dir = (std::filesystem::temp_directory_path() / "nimbo_face_sdk_bench").string();
    auto script = std::make_shared<nimbo_test::FaceDetectScript>();
    // One scripted face, well inside the frame: it spans x 500 to 740 and y 200 to 440.
    script->rects = {{500, 200, 240, 240}};
    auto sdk = nimbo_test::MakeScriptedFaceSdk(dir, script);
    if (!sdk) {
        state.SkipWithError("face SDK set-up failed");
        return;
    }
    // Set before the first frame, so every timed call runs under the same setting.
    sdk->GetSDKParam()->sync_detect = true;
    const cv::Mat frame = FaceSdkBenchFrame();
    const auto orientation = static_cast<vqailib::DeviceOrientation>(state.range(0));
    for (auto _ : state) {
        // A fresh result per iteration keeps faces from one call out of the next. The orientation
        // therefore has to be set again each time, and this small set-up is part of the
        // measurement.
        vqailib::FaceDetectResult result;
        result.orientation = orientation;
        benchmark::DoNotOptimize(sdk->ProcessData(frame, &result, 0));
        benchmark::DoNotOptimize(result.faces.data());
    }
    // The SDK is released before its directory is deleted, so its teardown still finds the folder
    // in place.
    sdk.reset();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FaceSdkProcessData)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_FaceSdkFrameCvtColor(benchmark::State& state) {
    const cv::Mat frame = FaceSdkBenchFrame();
    cv::Mat bgr;
    for (auto _ : state) {
        // The first pass allocates the destination; later passes reuse it because size and type
        // stay the same.
        cv::cvtColor(frame, bgr, cv::COLOR_BGRA2BGR);
        benchmark::DoNotOptimize(bgr.data);
    }
}
BENCHMARK(BM_FaceSdkFrameCvtColor)->Unit(benchmark::kMicrosecond);

void BM_FaceSdkFrameRotate(benchmark::State& state) {
    const cv::Mat frame = FaceSdkBenchFrame();
    cv::Mat turned;
    for (auto _ : state) {
        // A quarter turn swaps the sides, so the output is 720 wide and 1280 high and keeps all
        // four channels.
        cv::rotate(frame, turned, cv::ROTATE_90_CLOCKWISE);
        benchmark::DoNotOptimize(turned.data);
    }
}
BENCHMARK(BM_FaceSdkFrameRotate)->Unit(benchmark::kMicrosecond);

}  // namespace
