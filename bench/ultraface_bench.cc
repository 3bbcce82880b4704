// The public face detector, both variants, on the same input: forward time
// through the engine on the portable CPU device (0x0), on the packed
// ARM-style device (0x20) and on the Metal device (0x1010, here the software
// stand-in: no GPU, its kernels run on the calling thread) beside OpenCV DNN
// on one thread (so the ratio is read from one run), and the engine's load time.
// Finds the model through NIMBO_TEST_DATA_DIR like the tests.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include "face_detect/ultraface.h"
#include "krn/core/blob.h"
#include "krn/core/blob_converter.h"
#include "krn/core/instance.h"
#include "krn/core/mat.h"
#include "krn/utils/mat_utils.h"
#include "support/test_data.h"

namespace {

struct Variant {
    const char* ncnn;
    const char* caffe;
};
const Variant kVariants[] = {{"RFB-320", "RFB-320"}, {"slim_320", "slim-320"}};

// "RFB-320 on 0x20": the variant and the engine device of a line.
std::string EngineLabel(const Variant& v, krni::DeviceType device) {
    char text[64];
    std::snprintf(text, sizeof(text), "%s on 0x%x", v.ncnn, static_cast<unsigned>(device));
    return text;
}

// The shader library for the Metal device; other devices need none.
std::string LibraryFor(krni::DeviceType device) {
    return device == krni::DEVICE_METAL ? NIMBO_METAL_LIBRARY : "";
}

std::string ModelPath(const std::string& stem, const char* extension) {
    return nimbo_test::DataPath("ultraface/" + stem + extension);
}

// A fixed 320x240 BGR picture; the work does not depend on its content.
const std::vector<uint8_t>& Picture() {
    static const std::vector<uint8_t> picture = [] {
        std::vector<uint8_t> bytes(3 * ultraface::kWidth * ultraface::kHeight);
        std::mt19937 rng(7);
        for (auto& b : bytes) b = static_cast<uint8_t>(rng());
        return bytes;
    }();
    return picture;
}

void BM_UltraFaceEngineLoad(benchmark::State& state) {
    const Variant& v = kVariants[state.range(0)];
    const auto device = static_cast<krni::DeviceType>(state.range(1));
    const std::string param = ModelPath(v.ncnn, ".param"), bin = ModelPath(v.ncnn, ".bin");
    state.SetLabel(EngineLabel(v, device));
    if (param.empty() || bin.empty()) return state.SkipWithError("ultraface data absent");
    for (auto _ : state) {
        ultraface::Net net;
        if (net.LoadFiles(param, bin, device, krni::PRECISION_AUTO, LibraryFor(device)) != krni::KRN_OK)
            return state.SkipWithError("the engine cannot load the model");
    }
}
BENCHMARK(BM_UltraFaceEngineLoad)
    ->ArgsProduct({{0, 1}, {krni::DEVICE_NAIVE, krni::DEVICE_ARM, krni::DEVICE_METAL}})
    ->Unit(benchmark::kMillisecond);

// Timed as OpenCV's side: the input prepared once as the network's NCHW
// float blob, then per frame SetInputMat + Forward + GetOutputMat of both
// outputs.
void BM_UltraFaceEngineForward(benchmark::State& state) {
    const Variant& v = kVariants[state.range(0)];
    const auto device = static_cast<krni::DeviceType>(state.range(1));
    const std::string param = ModelPath(v.ncnn, ".param"), bin = ModelPath(v.ncnn, ".bin");
    state.SetLabel(EngineLabel(v, device));
    if (param.empty() || bin.empty()) return state.SkipWithError("ultraface data absent");
    ultraface::Net net;
    if (net.LoadFiles(param, bin, device, krni::PRECISION_AUTO, LibraryFor(device)) != krni::KRN_OK)
        return state.SkipWithError("the engine cannot load the model");
    cv::Mat picture(ultraface::kHeight, ultraface::kWidth, CV_8UC3, const_cast<uint8_t*>(Picture().data()));
    cv::Mat blob = cv::dnn::blobFromImage(picture, 1 / 128.0, cv::Size(), cv::Scalar(127, 127, 127), true);
    auto input = std::make_shared<krni::Mat>(krni::DEVICE_NAIVE, krni::NCHW_FLOAT,
                                             krni::DimsVector{1, 3, ultraface::kHeight, ultraface::kWidth},
                                             blob.ptr<float>());
    krni::Instance& instance = *net.instance();
    std::shared_ptr<krni::Mat> scores, boxes;
    for (auto _ : state) {
        if (instance.SetInputMat(input, krni::MatConvertParam(), "input") != krni::KRN_OK ||
            instance.Forward() != krni::KRN_OK ||
            instance.GetOutputMat(scores, krni::MatConvertParam(), "scores") != krni::KRN_OK ||
            instance.GetOutputMat(boxes, krni::MatConvertParam(), "boxes") != krni::KRN_OK)
            return state.SkipWithError("the engine cannot run the model");
        benchmark::DoNotOptimize(scores->GetData());
    }
}
BENCHMARK(BM_UltraFaceEngineForward)
    ->ArgsProduct({{0, 1}, {krni::DEVICE_NAIVE, krni::DEVICE_ARM, krni::DEVICE_METAL}})
    ->Unit(benchmark::kMillisecond);

void BM_UltraFaceOpenCVForward(benchmark::State& state) {
    const Variant& v = kVariants[state.range(0)];
    const std::string proto = ModelPath(v.caffe, ".prototxt"), weights = ModelPath(v.caffe, ".caffemodel");
    state.SetLabel(v.caffe);
    if (proto.empty() || weights.empty()) return state.SkipWithError("ultraface data absent");
    cv::setNumThreads(1);
    cv::dnn::Net net = cv::dnn::readNetFromCaffe(proto, weights);
    net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    cv::Mat picture(ultraface::kHeight, ultraface::kWidth, CV_8UC3, const_cast<uint8_t*>(Picture().data()));
    // The same conversion as the engine's: RGB, (pixel - 127) / 128.
    const cv::Mat blob = cv::dnn::blobFromImage(picture, 1 / 128.0, cv::Size(), cv::Scalar(127, 127, 127), true);
    std::vector<cv::Mat> outs;
    for (auto _ : state) {
        net.setInput(blob);
        net.forward(outs, std::vector<cv::String>{"scores", "boxes"});
        benchmark::DoNotOptimize(outs.data());
    }
}
BENCHMARK(BM_UltraFaceOpenCVForward)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// The frame path of an SDK caller: a 640x480 camera frame (4 bytes a pixel)
// resized to the network's 320x240 and converted into its packed input blob,
// (pixel - 127) / 128 with the channels reversed. OpenCV's side starts from
// a 3-byte frame, the least work its resize and blobFromImage can do for the
// same blob (from the 4-byte frame its blob would keep a fourth channel).
constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 480;

std::vector<uint8_t> FrameBytes(int channels) {
    std::vector<uint8_t> bytes(static_cast<size_t>(channels) * kFrameWidth * kFrameHeight);
    std::mt19937 rng(11);
    for (auto& b : bytes) b = static_cast<uint8_t>(rng());
    return bytes;
}

void BM_UltraFaceFramePathArm(benchmark::State& state) {
    std::vector<uint8_t> frame = FrameBytes(4);
    krni::Mat source(krni::DEVICE_ARM, krni::N8UC4, {1, 4, kFrameHeight, kFrameWidth}, frame.data());
    krni::Mat resized(krni::DEVICE_ARM, krni::N8UC4, {1, 4, ultraface::kHeight, ultraface::kWidth});
    krni::BlobDesc desc;
    desc.device_type = krni::DEVICE_ARM;
    desc.data_format = krni::DATA_FORMAT_NC4HW4;
    desc.dims = {1, 3, ultraface::kHeight, ultraface::kWidth};
    krni::Blob blob(desc, true);
    krni::BlobConverter converter(&blob);
    krni::MatConvertParam param;
    param.scale = std::vector<float>(4, 1.0f / 128);
    param.bias = std::vector<float>(4, -127.0f / 128);
    param.reverse_channel = true;
    krni::ResizeParam resize;
    resize.type = krni::INTERP_BILINEAR;
    for (auto _ : state) {
        if (krni::MatUtils::Resize(source, resized, resize, nullptr) != krni::KRN_OK ||
            converter.ConvertFromMat(resized, param, nullptr) != krni::KRN_OK)
            return state.SkipWithError("the frame path failed");
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_UltraFaceFramePathArm)->Unit(benchmark::kMicrosecond);

void BM_UltraFaceFramePathOpenCV(benchmark::State& state) {
    cv::setNumThreads(1);
    std::vector<uint8_t> frame = FrameBytes(3);
    const cv::Mat source(kFrameHeight, kFrameWidth, CV_8UC3, frame.data());
    cv::Mat resized;
    for (auto _ : state) {
        cv::resize(source, resized, cv::Size(ultraface::kWidth, ultraface::kHeight), 0, 0, cv::INTER_LINEAR);
        cv::Mat blob = cv::dnn::blobFromImage(resized, 1 / 128.0, cv::Size(), cv::Scalar(127, 127, 127), true);
        benchmark::DoNotOptimize(blob.data);
    }
}
BENCHMARK(BM_UltraFaceFramePathOpenCV)->Unit(benchmark::kMicrosecond);

}  // namespace
