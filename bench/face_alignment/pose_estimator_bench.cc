// Head pose and 3D shape of one face on the synthetic pose model: fit, pinhole
// refinement and the 1000-vertex mesh, one thread.
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include "face_alignment/pose_estimator.h"
#include "face_alignment/pose_model_data.h"
#include "support/synthetic_pose_model.h"

namespace {

// Args: shape coefficients K, contour (0 or 1).
void BM_EstimatePose(benchmark::State& state) {
    cv::setNumThreads(1);
    const int k = static_cast<int>(state.range(0));
    const bool contour = state.range(1) != 0;
    nimbo_test::ScopedPoseModel model(nimbo_test::MakeSyntheticPoseModel(k));
    if (!model.Loaded()) {
        state.SkipWithError("synthetic model refused");
        return;
    }
    const Eigen::VectorXf c = nimbo_test::SyntheticCoefficients(GetPoseModelData(), 0.5f);
    const std::vector<cv::Point2f> landmarks =
        nimbo_test::ProjectPinhole(nimbo_test::SyntheticLayout82(GetPoseModelData(), c), {0.12, -0.3, 0.25},
                                   {0.3, -0.5, 20.0}, 1000.0f, 320.0f, 240.0f);
    for (auto _ : state) {
        PoseEstimate e = EstimatePose(landmarks, true, false, 1000.0f, 320.0f, 240.0f, false, contour);
        benchmark::DoNotOptimize(e.pose_matrix);
    }
}
BENCHMARK(BM_EstimatePose)
    ->ArgNames({"K", "contour"})
    ->Args({20, 0})
    ->Args({20, 1})
    ->Args({100, 0})
    ->Args({100, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
