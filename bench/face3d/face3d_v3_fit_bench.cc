#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <opencv2/calib3d.hpp>
#include <string>

#include "3DFaceLib/dko_face3D.h"
#include "support/bundle_writer.h"
#include "support/face3d_landmarks.h"

// One face per frame through the V3 flat interface on a written bundle with
// the default selection (identity and 16 expression columns). Goals on one
// x86-64 core: ≤ 1.5 ms per face with a mesh, ≤ 0.5 ms with the mean mesh
// (mesh type 0). cv::solvePnP on 33 points is the yardstick.

namespace {

// A written bundle and a V3 handle on it, made once per process.
struct V3FitBench {
    V3FitBench() {
        dir = (std::filesystem::temp_directory_path() / "nimbo_bench_v3fit_XXXXXX").string();
        if (!mkdtemp(&dir[0])) return;
        const nimbo_test::WrittenBundle bundle = nimbo_test::WriteV3Bundle(dir);
        std::fflush(stdout);
        if (dko_dl_face3D_create_V3(bundle.path.c_str(), handle) != 0) handle = nullptr;
        points = nimbo_test::ProjectBundleLandmarks({3.f, 12.f, 1.f, 10.f, -5.f, 500.f});
    }
    ~V3FitBench() {
        dko_dl_face3D_destroy(handle);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::string dir;
    void* handle = nullptr;
    std::vector<cv::Point2f> points;
};

V3FitBench& Fixture() {
    static V3FitBench fixture;
    return fixture;
}

void BM_Face3DMeshFittingV3(benchmark::State& state) {
    V3FitBench& b = Fixture();
    if (b.handle == nullptr) {
        state.SkipWithError("the written bundle did not load");
        return;
    }
    auto out = std::make_unique<vq_face_shape_3d>();
    const int mesh_type = int(state.range(0));
    for (auto _ : state) {
        const int r = dko_dl_face3D_mesh_fitting_V3(b.handle, b.points, 1280, 720, 60.f, 0, *out,
                                                    VQFace3DExpressionLevelNormal, mesh_type, {}, false);
        if (r != 0) {
            state.SkipWithError("the fit failed");
            break;
        }
        benchmark::DoNotOptimize(out->pose);
    }
}
BENCHMARK(BM_Face3DMeshFittingV3)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The iterative PnP of the full-perspective step alone, from a zero start.
void BM_Face3DSolvePnP33(benchmark::State& state) {
    const std::vector<cv::Point2f> image = nimbo_test::ProjectBundleLandmarks({3.f, 12.f, 1.f, 10.f, -5.f, 500.f});
    const std::vector<cv::Point3f> face = nimbo_test::BundleFaceLandmarks();
    std::vector<cv::Point3f> model;
    std::vector<cv::Point2f> seen;
    for (int i = 17; i < 68 && model.size() < 33; i += (i < 36 ? 1 : 2)) {
        model.push_back(face[size_t(i)]);
        seen.push_back(image[size_t(i)]);
    }
    const double f = nimbo_test::Face3DCamera().Focal();
    const cv::Mat K = (cv::Mat_<double>(3, 3) << f, 0, 640, 0, f, 360, 0, 0, 1);
    for (auto _ : state) {
        cv::Mat rvec = (cv::Mat_<double>(3, 1) << CV_PI, 0, 0), tvec = (cv::Mat_<double>(3, 1) << 0, 0, 400);
        cv::solvePnP(model, seen, K, cv::noArray(), rvec, tvec, true, cv::SOLVEPNP_ITERATIVE);
        benchmark::DoNotOptimize(tvec.data);
    }
}
BENCHMARK(BM_Face3DSolvePnP33)->Unit(benchmark::kMicrosecond);

}  // namespace
