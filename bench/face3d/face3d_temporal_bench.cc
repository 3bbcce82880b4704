/*
 * Feeds synthetic landmarks and weights, which wobble smoothly from frame to frame, to the
 * post-processing step and to the points stabiliser. Landmarks are built before the timed loops
 * and replayed in a cycle of 16 frames. One object lives through all iterations of a run, so state
 * carries over from call to call as it would in a video.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <opencv2/core.hpp>

#include "3DFaceLib/VQFace3DPointsStable.h"
#include "3DFaceLib/VQFace3DPostprocess.h"

// Per-face cost of the 3D face library's temporal stages, in steady state
// (windows full). Goals on one core: nextFrame ≤ 20 µs, the stabiliser's
// landmark, pose and weight steps together ≤ 50 µs.

namespace {

// 83 points of a face about 200 pixels wide, nudged per frame.
std::vector<cv::Point2f> Landmarks(int frame) {
    std::vector<cv::Point2f> points;
    // The fixed seed restarts on each call, so point i has the same base position in every frame
    // and only the sine and cosine terms move it, by at most 0.3 pixels per axis.
    cv::RNG rng(7);
    for (int i = 0; i < 83; ++i)
        points.emplace_back(300.f + rng.uniform(-100.f, 100.f) + 0.3f * std::sin(frame * 0.7f + i),
                            400.f + rng.uniform(-120.f, 120.f) + 0.3f * std::cos(frame * 0.5f + i));
    return points;
}

std::vector<float> Weights(int frame, int count) {
    std::vector<float> w(static_cast<size_t>(count));
    // Values stay between 0.1 and 0.9.
    for (int j = 0; j < count; ++j) w[size_t(j)] = 0.5f + 0.4f * std::sin(frame * 0.3f + j);
    return w;
}

void BM_PostprocessNextFrame(benchmark::State& state) {
    VQFace3DPostprocess post;
    post.init(nullptr, 200);
    std::vector<std::vector<cv::Point2f>> points;
    std::vector<std::vector<float>> weights;
    for (int f = 0; f < 16; ++f) {
        points.push_back(Landmarks(f));
        weights.push_back(Weights(f, 52));
    }
    int frame = 0;
    for (auto _ : state) {
        // nextFrame gets a mutable pointer, so it works on a copy and the prepared weights remain
        // unchanged for the next lap. The copy is part of the measured time.
        std::vector<float> w = weights[size_t(frame % 16)];
        post.nextFrame(w.data(), points[size_t(frame % 16)], 1, 1);
        benchmark::DoNotOptimize(w.data());
        ++frame;
    }
}
BENCHMARK(BM_PostprocessNextFrame)->Unit(benchmark::kMicrosecond);

void BM_PointsStablePerFace(benchmark::State& state) {
    VQFace3DPointsStable stable;
    stable.SetLRUCapacity(200);
    stable.poseStrength = 1.f;
    stable.expStrength = 1.f;
    stable.pointsPoseWindow = 30;
    stable.expWindow = 15;
    std::vector<std::vector<cv::Point2f>> points;
    for (int f = 0; f < 16; ++f) points.push_back(Landmarks(f));
    std::vector<cv::Point2f> out;
    std::vector<float> pose, exp;
    int frame = 0;
    for (auto _ : state) {
        stable.UpdateConfig(1);
        stable.inputFacePoints(points[size_t(frame % 16)], out);
        // Pose and expression inputs are generated inside the loop, so the time includes building
        // vectors of 6 and 52 values.
        stable.inputFacePose(Weights(frame, 6), pose);
        stable.inputFaceExpWeights(Weights(frame, 52), exp);
        benchmark::DoNotOptimize(exp.data());
        ++frame;
    }
}
BENCHMARK(BM_PointsStablePerFace)->Unit(benchmark::kMicrosecond);

}  // namespace
