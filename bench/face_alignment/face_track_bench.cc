// A known face tracked through the flat interface on a 1280 x 720 BGRA frame
// with the test kit's constant networks, next to the network forwards alone
// and to OpenCV's gray conversion of the same frame; one thread. The track
// time less the forwards is the library's own work per call.
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "face_alignment/jx_face_alignment_handle.h"
#include "face_alignment/jx_krn_instance.h"
#include "krn/core/mat.h"
#include "support/alignment_model_dir.h"

namespace {

constexpr int kTrackBenchWidth = 1280;
constexpr int kTrackBenchHeight = 720;

// A handle over a fresh fixture directory (dense: all three networks).
std::unique_ptr<jx_face_alignment_handle_t, void (*)(jx_face_alignment_handle_t*)> TrackBenchHandle(bool dense) {
    std::unique_ptr<jx_face_alignment_handle_t, void (*)(jx_face_alignment_handle_t*)> handle(
        nullptr, jx_face_alignment_destroy_handle);
    char pattern[] = "/tmp/nimbo_track_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return handle;
    }
    const std::string dir(pattern);
    jx_face_alignment_handle_t* raw = nullptr;
    if (nimbo_test::WriteAlignmentModelDir(dir, nimbo_test::FaceAlignmentModelDir(dense),
                                           nimbo_test::BuiltInAlignmentKey()) &&
        jx_face_alignment_create_handle(&raw, dir.c_str(), nimbo_test::kAlignmentConfigName) == 0) {
        handle.reset(raw);
    }
    std::filesystem::remove_all(dir);
    return handle;
}

std::vector<uint8_t> TrackBenchFrame() {
    cv::Mat frame(kTrackBenchHeight, kTrackBenchWidth, CV_8UC4);
    cv::randu(frame, cv::Scalar::all(0), cv::Scalar::all(255));
    return std::vector<uint8_t>(frame.data, frame.data + frame.total() * 4);
}

// Arg: dense (0 or 1).
void BM_TrackKnownFace(benchmark::State& state) {
    cv::setNumThreads(1);
    auto handle = TrackBenchHandle(state.range(0) != 0);
    if (!handle) {
        state.SkipWithError("fixture handle not created");
        return;
    }
    std::vector<uint8_t> pixels = TrackBenchFrame();
    const jx_image_t image{pixels.data(), kTrackBenchWidth, kTrackBenchHeight, 0, 4};
    const jx_rect_t rect{540, 260, 200, 200};
    jx_face_shape_t result;
    for (auto _ : state) {
        // A dropped face starts again on the next call, as in a video.
        benchmark::DoNotOptimize(jx_face_alignment_track(handle.get(), 1, rect, &result, image));
    }
}
BENCHMARK(BM_TrackKnownFace)->ArgNames({"dense"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The forwards of one known-face step alone: sparse, and dense with dense.
void BM_TrackNetworkForwards(benchmark::State& state) {
    cv::setNumThreads(1);
    const bool dense = state.range(0) != 0;
    auto handle = TrackBenchHandle(dense);
    if (!handle) {
        state.SkipWithError("fixture handle not created");
        return;
    }
    auto sparse_net = handle->alignment->GetNetwork("sparse");
    krni::Mat sparse_crop(krni::DEVICE_ARM, krni::N8UC4, sparse_net->GetInputDims());
    std::shared_ptr<KRN_V1::JXKRNInstance> dense_net = dense ? handle->alignment->GetNetwork("dense") : nullptr;
    krni::Mat dense_input = dense ? krni::Mat(krni::DEVICE_ARM, krni::NCHW_FLOAT, dense_net->GetInputDims())
                                  : krni::Mat();
    for (auto _ : state) {
        benchmark::DoNotOptimize(static_cast<int>(sparse_net->Forward(sparse_crop, 4)));
        if (dense) {
            benchmark::DoNotOptimize(static_cast<int>(dense_net->Forward(dense_input, 4)));
        }
    }
}
BENCHMARK(BM_TrackNetworkForwards)->ArgNames({"dense"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_TrackFrameToGrayOpenCV(benchmark::State& state) {
    cv::setNumThreads(1);
    std::vector<uint8_t> pixels = TrackBenchFrame();
    const cv::Mat frame(kTrackBenchHeight, kTrackBenchWidth, CV_8UC4, pixels.data());
    cv::Mat gray;
    for (auto _ : state) {
        cv::cvtColor(frame, gray, cv::COLOR_BGRA2GRAY);
        benchmark::DoNotOptimize(gray.data);
    }
}
BENCHMARK(BM_TrackFrameToGrayOpenCV)->Unit(benchmark::kMicrosecond);

}  // namespace
