// Arbitrary bytes as an ncnn description, its weights made from the text,
// run through the public API (the test kit's ncnn runner) on the CPU device
// (0x0) and on the packed device (0x20). Refusals are fine; crashes, hangs
// and sanitizer reports are findings, and so are outputs that differ beyond
// float noise where both devices accept the model and compute it (reported,
// then abort).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "krn/core/blob.h"
#include "krn/core/instance.h"
#include "krn/utils/dims_vector_utils.h"
#include "support/ncnn_net.h"

namespace {

// Models with larger inputs or blob memory are skipped: not wrong, only too
// slow for a sanitized run.
constexpr int64_t kMaxInputValues = 1 << 16;
constexpr int kMaxForwardBytes = 16 << 20;
// Weight words: enough for small layers; a layer wanting more is refused.
constexpr size_t kWeightWords = 1 << 16;
// Relative to max(1, the CPU output's largest finite magnitude): ten times the
// one-layer tolerance, for chains of fuzzed layers.
constexpr float kTolerance = 1e-4f;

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

[[noreturn]] void Finding(const std::string& what) {
    std::fprintf(stderr, "forward fuzz: the devices disagree: %s\n", what.c_str());
    std::abort();
}

// An instance of the model on the device, forwarded with every output read;
// false when the model is refused there, fails, or is too large to be worth
// the time.
bool Computed(const std::string& param, const std::string& weights, krni::DeviceType device,
              nimbo_test::DeviceRun* run) {
    nimbo_test::NcnnInstance made = nimbo_test::CreateNcnnInstance(param, weights, device, krni::PRECISION_HIGH);
    int bytes = 0;
    if (!made.instance || made.instance->GetForwardMemorySize(bytes) != krni::KRN_OK || bytes > kMaxForwardBytes) {
        return false;
    }
    krni::BlobMap inputs;
    if (made.instance->GetAllInputBlobs(inputs) != krni::KRN_OK) return false;
    for (const auto& input : inputs) {
        const int64_t count = krni::DimsVectorUtils::CheckedCount(input.second->GetBlobDesc().dims);
        if (count <= 0 || count > kMaxInputValues) return false;
    }
    *run = nimbo_test::ForwardEveryOutput(*made.instance);
    return run->status == krni::KRN_OK;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string param(reinterpret_cast<const char*>(data), size);
    const std::string weights = WeightsOf(param);
    nimbo_test::DeviceRun cpu, arm;
    if (!Computed(param, weights, krni::DEVICE_NAIVE, &cpu) || !Computed(param, weights, krni::DEVICE_ARM, &arm)) {
        return 0;
    }
    const std::string disagreement = nimbo_test::DescribeDisagreement(cpu, arm, kTolerance);
    if (!disagreement.empty()) Finding(disagreement);
    return 0;
}
