/*
 * Times ARM image and blob conversions beside the OpenCV calls that do comparable work. Sources
 * are pseudo-random bytes from a fixed seed, and the buffers and converters are set up before the
 * loops, so the ARM loops hold just the conversion call. The frame benchmarks report pixels per
 * second and the float output bytes per second; the resize and warp pairs set no counter and are
 * compared by time per iteration.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "krn/core/blob_converter.h"
#include "krn/device/arm/arm_mat_util.h"
#include "krn/utils/mat_utils.h"

namespace {

// The ARM converters beside OpenCV on one thread: frame into a float blob
// (routine 2) against blobFromImage, a packed float blob out (routine 23;
// its memcpy yardstick of the same bytes is BM_ArmReformatMemcpyYardstick),
// and the bilinear resize and warp kernels.

std::vector<uint8_t> RandomBytes(size_t n) {
    // The generator restarts at each call, so calls of different lengths share the same leading
    // bytes.
    std::mt19937 rng(7);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng() & 0xFF);
    return v;
}

// The bias is the mean 127 already divided by 128: x / 128 - 127 / 128 equals the (x - 127) / 128
// that blobFromImage gets by subtracting first, and 255 becomes 1 either way. Change the numbers
// in both places together.
krni::MatConvertParam Normalising() {
    krni::MatConvertParam param;
    param.scale = std::vector<float>(4, 1.0f / 128);
    param.bias = std::vector<float>(4, -127.0f / 128);
    param.reverse_channel = true;
    return param;
}

krni::BlobDesc ArmDesc(krni::DimsVector dims) {
    krni::BlobDesc desc;
    desc.device_type = krni::DEVICE_ARM;
    desc.data_format = krni::DATA_FORMAT_NC4HW4;
    desc.dims = std::move(dims);
    return desc;
}

// The source has four channels and the blob three, while the OpenCV counterpart reads
// three-channel pixels. The rate therefore counts pixels, 224 * 224 = 50176 per iteration, not
// bytes.
void BM_ArmFrameToBlob(benchmark::State& state) {
    std::vector<uint8_t> frame = RandomBytes(224 * 224 * 4);
    krni::Mat mat(krni::DEVICE_ARM, krni::N8UC4, {1, 4, 224, 224}, frame.data());
    krni::Blob blob(ArmDesc({1, 3, 224, 224}), true);
    krni::BlobConverter converter(&blob);
    const krni::MatConvertParam param = Normalising();
    for (auto _ : state) {
        converter.ConvertFromMat(mat, param, nullptr);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 224 * 224);
}
BENCHMARK(BM_ArmFrameToBlob);

void BM_OpenCVBlobFromImage(benchmark::State& state) {
    cv::setNumThreads(1);
    std::vector<uint8_t> frame = RandomBytes(224 * 224 * 3);
    cv::Mat image(224, 224, CV_8UC3, frame.data());
    for (auto _ : state) {
        // An empty Size keeps the image size; the last two flags swap red and blue and turn
        // cropping off. The result is a new Mat in each iteration, so its allocation is part of
        // the time.
        cv::Mat blob = cv::dnn::blobFromImage(image, 1.0 / 128, cv::Size(), cv::Scalar(127, 127, 127), true, false);
        benchmark::DoNotOptimize(blob.data);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 224 * 224);
}
BENCHMARK(BM_OpenCVBlobFromImage);

void BM_ArmBlobToFloatMat(benchmark::State& state) {
    krni::Blob blob(ArmDesc({1, 64, 56, 56}), true);
    // 64 is a multiple of four, so the packed blob needs no padding channels and both sides hold
    // 200704 floats, or 802816 bytes.
    std::vector<float> out(64 * 56 * 56);
    krni::Mat mat(krni::DEVICE_ARM, krni::NCHW_FLOAT, {1, 64, 56, 56}, out.data());
    krni::BlobConverter converter(&blob);
    for (auto _ : state) {
        converter.ConvertToMat(mat, krni::MatConvertParam(), nullptr);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * out.size() * sizeof(float));
}
BENCHMARK(BM_ArmBlobToFloatMat);

void BM_ArmResizeBilinear(benchmark::State& state) {
    std::vector<uint8_t> src = RandomBytes(1920 * 1080 * 4), dst(224 * 224 * 4);
    for (auto _ : state) {
        // Width comes before height here, while cv::Mat takes rows first, hence 1080, 1920 in the
        // OpenCV version.
        krni::ResizeBilinearC4(src.data(), 1, 1920, 1080, dst.data(), 224, 224);
        benchmark::DoNotOptimize(dst.data());
    }
}
BENCHMARK(BM_ArmResizeBilinear);

void BM_OpenCVResizeBilinear(benchmark::State& state) {
    cv::setNumThreads(1);
    std::vector<uint8_t> src = RandomBytes(1920 * 1080 * 4);
    cv::Mat image(1080, 1920, CV_8UC4, src.data()), out;
    // The output Mat is allocated in the first iteration and reused afterwards, since its size and
    // type don't change.
    for (auto _ : state) {
        cv::resize(image, out, cv::Size(224, 224), 0, 0, cv::INTER_LINEAR);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_OpenCVResizeBilinear);

// Without WARP_INVERSE_MAP, OpenCV takes this as the map from source to destination and inverts it
// itself: source pixel (0, 0) lands at (10.5, -4.25).
const float kWarp[2][3] = {{0.9f, -0.2f, 10.5f}, {0.2f, 0.9f, -4.25f}};

void BM_ArmWarpBilinear(benchmark::State& state) {
    std::vector<uint8_t> src = RandomBytes(112 * 112 * 4), dst(src.size());
    for (auto _ : state) {
        krni::WarpAffineBilinearC4(src.data(), 1, 112, 112, dst.data(), 112, 112, kWarp, 0.0f);
        benchmark::DoNotOptimize(dst.data());
    }
}
BENCHMARK(BM_ArmWarpBilinear);

void BM_OpenCVWarpBilinear(benchmark::State& state) {
    cv::setNumThreads(1);
    std::vector<uint8_t> src = RandomBytes(112 * 112 * 4);
    cv::Mat image(112, 112, CV_8UC4, src.data()), out;
    // A header over the constant table, without a copy. The cast is needed because the constructor
    // takes a non-const pointer; warpAffine just reads the matrix.
    const cv::Mat m(2, 3, CV_32F, const_cast<float*>(&kWarp[0][0]));
    for (auto _ : state) {
        cv::warpAffine(image, out, m, cv::Size(112, 112), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_OpenCVWarpBilinear);

}  // namespace
