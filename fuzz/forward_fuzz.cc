// Arbitrary bytes as an ncnn description, its weights made from the text,
// run through the public API (the test kit's ncnn runner) on every device and
// held to the rules of forward_judge.h: refusals when the instance is made
// are fine; crashes, hangs and sanitizer reports are findings, and so is an
// instance made on any device whose forward then fails, and a device that
// accepts the model and then computes something else than the CPU device
// (reported, then abort).
#include <cstdint>
#include <cstring>
#include <string>

#include "forward_judge.h"

namespace {

// Weight words: enough for small layers; a layer wanting more is refused.
constexpr size_t kWeightWords = 1 << 16;

uint64_t Fnv1a(const std::string& text) {
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

// Words that are small floats: a flag word read from them selects the raw or
// the table form, whose entries are small floats again, so every layer reads
// finite weights of moderate size whatever counts its line announces.
std::string WeightsOf(const std::string& param) {
    uint64_t state = Fnv1a(param) | 1;
    std::string bytes(kWeightWords * sizeof(float), '\0');
    for (size_t i = 0; i < kWeightWords; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // Multiples of 1/256 in [-1, 1].
        const float value = static_cast<float>(static_cast<int>(state % 513) - 256) / 256.0f;
        std::memcpy(&bytes[i * sizeof(float)], &value, sizeof(value));
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    nimbo_fuzz::Model model;
    model.type = krni::MODEL_TYPE_NCNN;
    model.description.assign(reinterpret_cast<const char*>(data), size);
    model.weights = WeightsOf(model.description);
    const nimbo_fuzz::Verdict verdict = nimbo_fuzz::Judge(model);
    if (!verdict.finding.empty()) nimbo_fuzz::Report(verdict.finding);
    return 0;
}
