/*
 * Times ARM element-wise layers on packed float blobs, with Eigen, OpenCV, a plain loop and memcpy
 * as yardsticks. The ARM benchmarks choose a layer type, input shapes and a parameter object, and
 * a shared runner creates the blobs, gets the acceleration from the device and loops over Forward.
 * Rates are given in output elements per second, 64 * 56 * 56 = 200704 per iteration, so the
 * numbers compare across the benchmarks even where the inputs are smaller than the output.
 */
#include <benchmark/benchmark.h>

#include <Eigen/Core>
#include <opencv2/core.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "krn/core/abstract_device.h"
#include "krn/core/abstract_layer_acc.h"
#include "krn/core/context.h"
#include "krn/interpreter/layer_param/element_wise_layer_param.h"

namespace {

// ARM element-wise accelerations on 1x64x56x56 float blobs, beside Eigen
// array arithmetic, OpenCV's exp, a std::exp loop and a memcpy of the same
// element count (Eigen and OpenCV single-threaded).

constexpr int64_t kElementwiseCount = 64 * 56 * 56;

std::unique_ptr<krni::Blob> ElementwiseBlob(const krni::DimsVector& dims, float value) {
    krni::BlobDesc desc;
    desc.device_type = krni::DEVICE_ARM;
    desc.data_format = krni::DATA_FORMAT_NC4HW4;
    desc.dims = dims;
    auto blob = std::make_unique<krni::Blob>(desc, true);
    krni::BlobMemorySizeInfo info = krni::GetDevice(krni::DEVICE_ARM)->Calculate(desc);
    float* data = static_cast<float*>(blob->GetHandle().base);
    // The bound comes from the byte size the device calculates for the descriptor, not from the
    // dims, so whatever padding that size includes is filled too. Dividing by 4 turns bytes into
    // floats.
    for (int64_t i = 0; i < krni::GetBlobMemoryBytesSize(info) / 4; ++i) {
        data[i] = value + 0.001f * static_cast<float>(i % 97);
    }
    return blob;
}

// The output is fixed at 1x64x56x56, so in_dims must broadcast to that shape. The param stays with
// the caller and has to live through the call; the resource is null, as these layers have no
// weights here.
void RunElementwiseAcc(benchmark::State& state, krni::LayerType type, const std::vector<krni::DimsVector>& in_dims,
                       krni::LayerParam* param) {
    krni::AbstractDevice* device = krni::GetDevice(krni::DEVICE_ARM);
    std::vector<std::unique_ptr<krni::Blob>> owned;
    std::vector<krni::Blob*> inputs;
    for (const krni::DimsVector& dims : in_dims) {
        // The size is read before the push, so the first input starts at -0.5 and the second at
        // -0.25.
        owned.push_back(ElementwiseBlob(dims, -0.5f + 0.25f * static_cast<float>(owned.size())));
        inputs.push_back(owned.back().get());
    }
    owned.push_back(ElementwiseBlob({1, 64, 56, 56}, 0.0f));
    std::vector<krni::Blob*> outputs = {owned.back().get()};
    std::unique_ptr<krni::AbstractLayerAcc> acc(device->CreateLayerAcc(type));
    std::unique_ptr<krni::Context> context(device->CreateContext(0));
    // The null test comes first, so a layer type the device can't create ends in a reported error
    // instead of a call through a null pointer.
    if (!acc || acc->Init(context.get(), param, nullptr, inputs, outputs) != krni::KRN_OK) {
        state.SkipWithError("element-wise acceleration refused the blobs");
        return;
    }
    for (auto _ : state) {
        acc->Forward(inputs, outputs);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kElementwiseCount);
}

void BM_ArmAddDirect(benchmark::State& state) {
    krni::MultidirBroadcastLayerParam param;
    RunElementwiseAcc(state, krni::LAYER_ADD, {{1, 64, 56, 56}, {1, 64, 56, 56}}, &param);
}
BENCHMARK(BM_ArmAddDirect);

void BM_ArmMulDirect(benchmark::State& state) {
    krni::MultidirBroadcastLayerParam param;
    RunElementwiseAcc(state, krni::LAYER_MUL, {{1, 64, 56, 56}, {1, 64, 56, 56}}, &param);
}
BENCHMARK(BM_ArmMulDirect);

// Neither input has the output's shape: one holds a value per channel, the other a value per
// pixel, so both are broadcast. The direct benchmarks use two full-size inputs, and the difference
// between the rates shows the cost of broadcasting.
void BM_ArmAddGeneral(benchmark::State& state) {
    krni::MultidirBroadcastLayerParam param;
    RunElementwiseAcc(state, krni::LAYER_ADD, {{1, 64, 1, 1}, {1, 1, 56, 56}}, &param);
}
BENCHMARK(BM_ArmAddGeneral);

void BM_ArmSigmoid(benchmark::State& state) {
    krni::LayerParam param;
    RunElementwiseAcc(state, krni::LAYER_SIGMOID, {{1, 64, 56, 56}}, &param);
}
BENCHMARK(BM_ArmSigmoid);

// The inputs lie between -0.5 and about -0.404, whereas the OpenCV and std::exp benchmarks use a
// constant 0.3; the element counts match, the values don't.
void BM_ArmExp(benchmark::State& state) {
    krni::LayerParam param;
    RunElementwiseAcc(state, krni::LAYER_EXP, {{1, 64, 56, 56}}, &param);
}
BENCHMARK(BM_ArmExp);

void BM_EigenArraySum(benchmark::State& state) {
    Eigen::setNbThreads(1);
    Eigen::ArrayXf a = Eigen::ArrayXf::Constant(kElementwiseCount, 0.5f);
    Eigen::ArrayXf b = Eigen::ArrayXf::Constant(kElementwiseCount, 0.25f);
    Eigen::ArrayXf c(kElementwiseCount);
    for (auto _ : state) {
        // Eigen evaluates the sum element by element straight into c, with no temporary array, and
        // c already has its size, so the loop allocates nothing.
        c = a + b;
        benchmark::DoNotOptimize(c.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kElementwiseCount);
}
BENCHMARK(BM_EigenArraySum);

void BM_EigenArrayProduct(benchmark::State& state) {
    Eigen::setNbThreads(1);
    Eigen::ArrayXf a = Eigen::ArrayXf::Constant(kElementwiseCount, 0.5f);
    Eigen::ArrayXf b = Eigen::ArrayXf::Constant(kElementwiseCount, 0.25f);
    Eigen::ArrayXf c(kElementwiseCount);
    for (auto _ : state) {
        c = a * b;
        benchmark::DoNotOptimize(c.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kElementwiseCount);
}
BENCHMARK(BM_EigenArrayProduct);

// Copies 802816 bytes per iteration, reading one array and writing another. An addition of two
// full inputs reads twice as much, so this is a reference for memory speed rather than an equal
// amount of traffic.
void BM_ElementwiseMemcpyYardstick(benchmark::State& state) {
    std::vector<float> src(kElementwiseCount, 1.0f), dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size() * sizeof(float));
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kElementwiseCount);
}
BENCHMARK(BM_ElementwiseMemcpyYardstick);

void BM_OpenCvExp(benchmark::State& state) {
    cv::setNumThreads(1);
    // A single row is continuous in memory, so OpenCV can process it as one run. The destination
    // is allocated in the first iteration and reused after that.
    cv::Mat src(1, static_cast<int>(kElementwiseCount), CV_32F, cv::Scalar(0.3f)), dst;
    for (auto _ : state) {
        cv::exp(src, dst);
        benchmark::DoNotOptimize(dst.data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kElementwiseCount);
}
BENCHMARK(BM_OpenCvExp);

void BM_StdExpLoop(benchmark::State& state) {
    std::vector<float> src(kElementwiseCount, 0.3f), dst(src.size());
    for (auto _ : state) {
        for (size_t i = 0; i < src.size(); ++i) {
            // The float argument selects the float overload of std::exp, so no conversion to
            // double takes place. Whether the loop is vectorised depends on the compiler and its
            // flags, which moves this baseline between builds.
            dst[i] = std::exp(src[i]);
        }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kElementwiseCount);
}
BENCHMARK(BM_StdExpLoop);

}  // namespace
