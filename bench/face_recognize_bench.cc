/*
 * Times a search for one probe through a list of stored face features, first with the recogniser's
 * own matcher and then with a loop over cv::norm. Both use the same shared recogniser and the same
 * seeded probe, so they do equal work. The item rate is in entries compared per second.
 */
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "sdk/detectors/face_recognize_mat.h"

namespace {

constexpr int kEntries = 10000;
constexpr int kFeatureLength = 128;

// 10,000 random features of 128 values, none within the threshold of the
// probe, so every search walks the whole list.
class BenchRecognizer : public vqailib::FaceRecognizeMat {
public:
    // Fills the inherited feature map directly, under the distinct names face0 to face9999. The
    // fixed seed gives the same list in every run.
    BenchRecognizer() {
        cv::RNG rng(11);
        for (int i = 0; i < kEntries; ++i) {
            std::vector<float> feature(kFeatureLength);
            rng.fill(feature, cv::RNG::UNIFORM, -1.0f, 1.0f);
            base_features_.emplace("face" + std::to_string(i), std::move(feature));
        }
    }
};

const BenchRecognizer& Recognizer() {
    // Built on first use and then shared, so the 10,000 entries are generated once and outside the
    // timed loops.
    static const BenchRecognizer recognizer;
    return recognizer;
}

std::vector<float> Probe() {
    std::vector<float> probe(kFeatureLength);
    // The seed differs from the list's. Two independent uniform values in [-1, 1) differ by 2/3
    // squared on average, so a typical entry lies about 128 * 2/3 = 85 from the probe in squared
    // distance.
    cv::RNG(5).fill(probe, cv::RNG::UNIFORM, -1.0f, 1.0f);
    return probe;
}

void BM_FaceRecognizeMatchAll(benchmark::State& state) {
    const BenchRecognizer& recognizer = Recognizer();
    const std::vector<float> probe = Probe();
    for (auto _ : state) {
        float distance = 0.0f;
        benchmark::DoNotOptimize(recognizer.FindBaseFeature(probe, &distance));
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_FaceRecognizeMatchAll)->Unit(benchmark::kMicrosecond);

// The yardstick: OpenCV's squared L2 norm over the same entries.
void BM_FaceRecognizeCvNormL2Sqr(benchmark::State& state) {
    const BenchRecognizer& recognizer = Recognizer();
    const std::vector<float> probe = Probe();
    const cv::Mat b(1, kFeatureLength, CV_32F, const_cast<float*>(probe.data()));
    for (auto _ : state) {
        const std::string* found = nullptr;
        for (const auto& entry : recognizer.GetBaseFeatures()) {
            // Wraps the stored vector without copying it; the const_cast only satisfies the
            // constructor, as cv::norm just reads.
            const cv::Mat a(1, kFeatureLength, CV_32F, const_cast<float*>(entry.second.data()));
            if (cv::norm(a, b, cv::NORM_L2SQR) < vqailib::FaceRecognizeMat::kMatchThreshold) {
                found = &entry.first;
                break;
            }
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_FaceRecognizeCvNormL2Sqr)->Unit(benchmark::kMicrosecond);

}  // namespace
