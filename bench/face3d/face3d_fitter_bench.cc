#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include <Eigen/Dense>

#include "3DFaceLib/FaceAlgorithm.h"
#include "3DMeshLib/EigenNNLS.h"
#include "support/bundle_writer.h"

// Set-up and solver costs of the 3D face fitter. Goals on one core: the
// non-negative solve of a 46 x 46 regularised normal system ≤ 50 µs, loading
// a V3 bundle ≤ 100 ms.

namespace {

// The expression fit's system: H = AᵀA + I of a 92 x 46 design matrix, g = Aᵀr.
void BM_NNLS46(benchmark::State& state) {
    std::srand(11);
    const Eigen::MatrixXf A = Eigen::MatrixXf::Random(92, 46);
    const Eigen::VectorXf r = Eigen::VectorXf::Random(92);
    const Eigen::MatrixXf H = A.transpose() * A + Eigen::MatrixXf::Identity(46, 46);
    const Eigen::VectorXf g = A.transpose() * r;
    Eigen::VectorXf x;
    for (auto _ : state) {
        NNLS<Eigen::MatrixXf>::solve(H, g, x, 25, 1e-10f);
        benchmark::DoNotOptimize(x.data());
    }
}
BENCHMARK(BM_NNLS46)->Unit(benchmark::kMicrosecond);

// A written V3 bundle (placeholder network files) loaded into a fresh fitter.
void BM_FaceAlgorithmLoadV3(benchmark::State& state) {
    std::string dir = (std::filesystem::temp_directory_path() / "nimbo_bench_bundle_XXXXXX").string();
    if (!mkdtemp(&dir[0])) {
        state.SkipWithError("cannot make a scratch folder");
        return;
    }
    const nimbo_test::WrittenBundle bundle = nimbo_test::WriteV3Bundle(dir);
    for (auto _ : state) {
        FaceAlgorithm fitter;
        fitter.network_device = krni::DEVICE_NAIVE;
        if (!fitter.InitData_V3(bundle.path, {}, {})) {
            state.SkipWithError("the written bundle did not load");
            break;
        }
        benchmark::DoNotOptimize(fitter.mean.data);
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}
BENCHMARK(BM_FaceAlgorithmLoadV3)->Unit(benchmark::kMillisecond);

}  // namespace
