// The engine wrapper's cost on a public face detector repacked into the
// second format: one ForwardBaseMulti (BGRA conversion, pass, output copies)
// beside the bare instance's Forward of the same network, per device. The
// difference is the wrapper's overhead. Finds the model through
// NIMBO_TEST_DATA_DIR like the tests.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "face_detect/ultraface.h"
#include "krn/core/instance.h"
#include "krn/core/krn.h"
#include "sdk/framework/krn_lib.h"
#include "support/packed_net.h"
#include "support/test_data.h"

namespace {

struct KRNLibBenchDevice {
    const char* name;  // the wrapper's device name
    krni::DeviceType type;
};
const KRNLibBenchDevice kKRNLibBenchDevices[] = {{"NAIVE", krni::DEVICE_NAIVE}, {"", krni::DEVICE_ARM}};

// RFB-320 in the second format, packed once; empty texts when absent.
const nimbo_test::PackedNet& PackedRfb320() {
    static const nimbo_test::PackedNet packed = [] {
        const std::string param = nimbo_test::DataPath("ultraface/RFB-320.param");
        const std::string bin = nimbo_test::DataPath("ultraface/RFB-320.bin");
        if (param.empty() || bin.empty()) return nimbo_test::PackedNet{};
        return nimbo_test::PackNcnnSecondFormat(nimbo_test::ReadFileBytes(param), nimbo_test::ReadFileBytes(bin),
                                                {{"input", {1, 3, ultraface::kHeight, ultraface::kWidth}}});
    }();
    return packed;
}

// A fixed 320x240 BGRA picture; the work does not depend on its content.
std::vector<uint8_t>& BgraPicture() {
    static std::vector<uint8_t> picture = [] {
        std::vector<uint8_t> bytes(4 * ultraface::kWidth * ultraface::kHeight);
        std::mt19937 rng(11);
        for (auto& b : bytes) b = static_cast<uint8_t>(rng());
        return bytes;
    }();
    return picture;
}

void BM_KRNLibForwardBaseMulti(benchmark::State& state) {
    const KRNLibBenchDevice& device = kKRNLibBenchDevices[state.range(0)];
    state.SetLabel(*device.name ? device.name : "ARM");
    const nimbo_test::PackedNet& packed = PackedRfb320();
    if (packed.proto.empty()) return state.SkipWithError("ultraface data absent or not packable");
    vqailib::KRNLib lib;
    if (lib.InitFromContent(packed.proto, packed.model, device.name, "") != 0)
        return state.SkipWithError("the device cannot load the model");
    const std::map<std::string, void*> inputs = {{"input", BgraPicture().data()}};
    for (auto _ : state) {
        int status = 0;
        auto* outputs = lib.ForwardBaseMulti(inputs, &status);
        if (status != 0) return state.SkipWithError("the device cannot run the model");
        benchmark::DoNotOptimize(outputs);
    }
}
BENCHMARK(BM_KRNLibForwardBaseMulti)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

void BM_KRNLibBareInstanceForward(benchmark::State& state) {
    const KRNLibBenchDevice& device = kKRNLibBenchDevices[state.range(0)];
    state.SetLabel(*device.name ? device.name : "ARM");
    const nimbo_test::PackedNet& packed = PackedRfb320();
    if (packed.proto.empty()) return state.SkipWithError("ultraface data absent or not packable");
    krni::KRN krn;
    krni::ModelConfig model;
    model.model_type = krni::MODEL_TYPE_CORVNETV3;
    model.params = {packed.proto, packed.model};
    krni::Status status = krn.Init(model);
    krni::NetworkConfig network;
    network.device_type = device.type;
    std::shared_ptr<krni::Instance> instance;
    if (status == krni::KRN_OK) instance = krn.CreateInst(network, status);
    if (status != krni::KRN_OK || !instance) return state.SkipWithError("the device cannot load the model");
    for (auto _ : state) {
        if (instance->Forward() != krni::KRN_OK) return state.SkipWithError("the device cannot run the model");
    }
}
BENCHMARK(BM_KRNLibBareInstanceForward)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace
