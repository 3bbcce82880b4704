// Arbitrary bytes as an ncnn description, its weights made from the text,
// run through the public API on the CPU device (0x0) and on the packed device
// (0x20). Refusals are fine; crashes, hangs and sanitizer reports are
// findings, and so are outputs that differ beyond float noise where both
// devices accept the model and compute it (reported, then abort).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "krn/core/instance.h"
#include "krn/core/krn.h"
#include "krn/core/mat.h"
#include "krn/utils/dims_vector_utils.h"

namespace {

// Larger inputs are skipped (not refused by the engine, only too slow here).
constexpr int64_t kMaxInputValues = 1 << 16;
// Weight words: enough for small layers; a layer wanting more is refused.
constexpr size_t kWeightWords = 1 << 16;
// Relative to max(1, the CPU output's largest finite magnitude).
constexpr double kTolerance = 1e-4;

uint64_t Fnv1a(const std::string& text) {
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

struct Random {
    uint64_t state;
    explicit Random(uint64_t seed) : state(seed | 1) {}
    uint64_t Next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    // Multiples of 1/256 in [-1, 1].
    float Unit() { return static_cast<float>(static_cast<int>(Next() % 513) - 256) / 256.0f; }
};

// Words that are small floats: a flag word read from them selects the raw or
// the table form, whose entries are small floats again, so every layer reads
// finite weights of moderate size whatever counts its line announces.
std::string WeightsOf(const std::string& param) {
    Random random(Fnv1a(param));
    std::string bytes(kWeightWords * sizeof(float), '\0');
    for (size_t i = 0; i < kWeightWords; ++i) {
        const float value = random.Unit();
        std::memcpy(&bytes[i * sizeof(float)], &value, sizeof(value));
    }
    return bytes;
}

struct Output {
    krni::DimsVector dims;
    std::vector<float> values;
};

struct Run {
    bool computed = false;
    std::map<std::string, Output> outputs;
};

Run Forward(krni::KRN& krn, krni::DeviceType device) {
    Run run;
    krni::NetworkConfig config;
    config.device_type = device;
    config.precision = krni::PRECISION_HIGH;
    krni::Status status;
    auto instance = krn.CreateInst(config, status);
    if (status != krni::KRN_OK || !instance) return run;
    krni::BlobMap inputs;
    if (instance->GetAllInputBlobs(inputs) != krni::KRN_OK) return run;
    for (const auto& input : inputs) {
        const krni::DimsVector dims = input.second->GetBlobDesc().dims;
        const int64_t count = krni::DimsVectorUtils::CheckedCount(dims);
        if (dims.empty() || count <= 0 || count > kMaxInputValues) return run;
        Random random(Fnv1a(input.first));
        std::vector<float> values(static_cast<size_t>(count));
        for (float& v : values) v = random.Unit();
        auto mat = std::make_shared<krni::Mat>(krni::DEVICE_NAIVE, krni::NCHW_FLOAT, dims, values.data());
        if (instance->SetInputMat(mat, krni::MatConvertParam(), input.first) != krni::KRN_OK) return run;
    }
    if (instance->Forward() != krni::KRN_OK) return run;
    krni::BlobMap outputs;
    if (instance->GetAllOutputBlobs(outputs) != krni::KRN_OK) return run;
    for (const auto& output : outputs) {
        std::shared_ptr<krni::Mat> mat;
        if (instance->GetOutputMat(mat, krni::MatConvertParam(), output.first) != krni::KRN_OK || !mat) return run;
        Output& out = run.outputs[output.first];
        out.dims = mat->GetDims();
        const int64_t count = krni::DimsVectorUtils::CheckedCount(out.dims);
        const float* data = static_cast<const float*>(mat->GetData());
        if (count > 0 && data) out.values.assign(data, data + count);
    }
    run.computed = true;
    return run;
}

[[noreturn]] void Finding(const std::string& what) {
    std::fprintf(stderr, "forward fuzz: the devices disagree: %s\n", what.c_str());
    std::abort();
}

void Compare(const Run& cpu, const Run& arm) {
    if (cpu.outputs.size() != arm.outputs.size()) Finding("output count");
    for (const auto& named : cpu.outputs) {
        const auto other = arm.outputs.find(named.first);
        if (other == arm.outputs.end()) Finding("output " + named.first + " missing on 0x20");
        const Output& want = named.second;
        const Output& got = other->second;
        if (want.dims != got.dims || want.values.size() != got.values.size()) Finding("dims of " + named.first);
        double range = 1.0;
        for (float v : want.values) {
            if (std::isfinite(v)) range = std::max(range, static_cast<double>(std::fabs(v)));
        }
        for (size_t i = 0; i < want.values.size(); ++i) {
            const float a = want.values[i], b = got.values[i];
            const bool same = std::isnan(a) ? std::isnan(b)
                              : std::isinf(a) ? a == b
                                              : std::isfinite(b) && std::fabs(double(a) - b) <= kTolerance * range;
            if (!same) {
                char detail[160];
                std::snprintf(detail, sizeof(detail), "%s element %zu: %.9g on 0x0, %.9g on 0x20 (range %.3g)",
                              named.first.c_str(), i, a, b, range);
                Finding(detail);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string param(reinterpret_cast<const char*>(data), size);
    krni::ModelConfig model;
    model.model_type = krni::MODEL_TYPE_NCNN;
    model.params = {param, WeightsOf(param)};
    krni::KRN krn;
    if (krn.Init(model) != krni::KRN_OK) return 0;
    const Run cpu = Forward(krn, krni::DEVICE_NAIVE);
    const Run arm = Forward(krn, krni::DEVICE_ARM);
    if (cpu.computed && arm.computed) Compare(cpu, arm);
    return 0;
}
