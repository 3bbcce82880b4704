// Per-face landmark work that runs on every tracked frame, one thread.
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "face_alignment/contour_closure.h"
#include "face_alignment/dense_shape_assembly.h"
#include "face_alignment/jx_face_alignment.h"
#include "face_alignment/landmark_stabilizer.h"
#include "face_alignment/shape_completion.h"

namespace {

using Points = std::vector<cv::Point2f>;

// A shape of n points spread over a face-sized box, moved a little per frame.
Points Shape(int n, int frame) {
    Points p(n);
    for (int i = 0; i < n; ++i) {
        p[i] = cv::Point2f(200.0f + 80.0f * std::cos(0.37f * i) + 0.4f * std::sin(frame * 1.3f + i),
                           220.0f + 90.0f * std::sin(0.23f * i) + 0.3f * std::cos(frame * 0.7f + i));
    }
    return p;
}

void BM_PushAndSmooth(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<Points> frames;
    for (int f = 0; f < 16; ++f) {
        frames.push_back(Shape(n, f));
    }
    LandmarkStabilizer stabilizer(10);
    Points out;
    for (int f = 0; f < 10; ++f) {
        stabilizer.PushAndSmooth(frames[f], out);  // fill the window
    }
    size_t f = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(stabilizer.PushAndSmooth(frames[f++ % frames.size()], out));
    }
}
BENCHMARK(BM_PushAndSmooth)->Arg(117)->Arg(158)->Unit(benchmark::kMicrosecond);

// Closure, assembly in sparse mode, arc, ring and the low-visibility ratio.
void BM_CompletionChain(benchmark::State& state) {
    JXFaceAlignment engine({});
    const Points sparse = Shape(117, 0);
    const std::vector<float> visibility(117, 0.9f);
    Points points, dense;
    std::vector<float> v;
    for (auto _ : state) {
        points = sparse;
        v = visibility;
        CloseSparseContours(sparse, points);
        dense.assign(158, cv::Point2f(0.0f, 0.0f));
        AssembleFullShape(engine, dense, points, v);
        AppendArcPoints(points, v);
        AppendRingPoints(points);
        benchmark::DoNotOptimize(LowVisibilityRatio(engine, points, v));
    }
}
BENCHMARK(BM_CompletionChain)->Unit(benchmark::kMicrosecond);

}  // namespace
