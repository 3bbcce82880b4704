// Arbitrary bytes as an ncnn description, its weights made from the text,
// run through the public API (the test kit's ncnn runner) on the CPU device
// (0x0), the packed device (0x20, also at low precision) and the Metal device
// (0x1010). Refusals when
// the instance is made are fine; crashes, hangs and sanitizer reports are
// findings, and so is an instance made on any device, the CPU device
// included, whose forward then fails, and a device that accepts the model
// and then computes something else than the CPU device (reported, then
// abort): at the model's own dims, after a reshape to smaller spatial dims
// (against a fresh CPU instance of that size) and after the reshape back.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
// one-layer float tolerance, for chains of fuzzed layers. A device storing
// halves is held to the harness's half tolerance.
constexpr float kFloatTolerance = 1e-4f;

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

[[noreturn]] void Report(const std::string& finding) {
    std::fprintf(stderr, "forward fuzz: %s\n", finding.c_str());
    std::abort();
}

// A device that does not give what the CPU device gives.
[[noreturn]] void Finding(const char* device, const char* when, const std::string& what) {
    Report(std::string("the ") + device + " device disagrees with the CPU device " + when + ": " + what);
}

struct Device {
    krni::DeviceType type;
    const char* name;
    krni::Precision precision;
    nimbo_test::NcnnInstance made;
    nimbo_test::DeviceRun run;
};

// Judges a device's run against a CPU instance's (the device's own instance
// too, after a reshape, against a fresh one).
void Compare(const nimbo_test::DeviceRun& expected, const Device& device, const char* when) {
    nimbo_test::DeviceJudgement judgement = nimbo_test::JudgementOf(device.type, device.precision);
    judgement.tolerance = std::max(judgement.tolerance, kFloatTolerance);
    std::string disagreement;
    if (device.precision == krni::PRECISION_LOW) {
        // bfloat16 truncation through a fuzzed chain leaves any fixed
        // tolerance (an exp of a large value), and decides between 0 x inf and
        // a tiny value x inf, so the table judges its values; here the outputs
        // and their dims must agree.
        nimbo_test::DeviceRun want = expected, got = device.run;
        for (nimbo_test::DeviceRun* run : {&want, &got}) {
            for (auto& output : run->outputs) output.second.clear();
        }
        disagreement = nimbo_test::DescribeDisagreement(want, got, 0.0f);
    } else {
        disagreement =
            nimbo_test::DescribeDisagreement(expected, device.run, judgement.tolerance, judgement.largest_held);
    }
    if (disagreement.empty()) return;
    if (device.type == krni::DEVICE_NAIVE) {
        Report(std::string("a reshaped CPU instance disagrees with a fresh one ") + when + ": " + disagreement);
    }
    Finding(device.name, when, disagreement);
}

// An instance that was made and then failed its forward: made means it forwards.
[[noreturn]] void MadeThenFailed(const Device& device, const char* when) {
    Report(std::string("the ") + device.name + " device made the instance, then its forward failed " + when + ": " +
           device.run.status.description());
}

enum class Outcome {
    // No instance, or one too large to be worth the time.
    kRefused,
    // An instance whose forward failed.
    kFailed,
    kComputed,
};

// An instance of the model on the device, forwarded with every output read.
Outcome Run(const std::string& param, const std::string& weights, Device* device,
            const krni::InputShapesMap& shapes = {}) {
    device->made = nimbo_test::CreateNcnnInstance(param, weights, device->type, device->precision, shapes);
    int bytes = 0;
    if (!device->made.instance || device->made.instance->GetForwardMemorySize(bytes) != krni::KRN_OK ||
        bytes > kMaxForwardBytes) {
        return Outcome::kRefused;
    }
    krni::BlobMap inputs;
    if (device->made.instance->GetAllInputBlobs(inputs) != krni::KRN_OK) return Outcome::kRefused;
    for (const auto& input : inputs) {
        const int64_t count = krni::DimsVectorUtils::CheckedCount(input.second->GetBlobDesc().dims);
        if (count <= 0 || count > kMaxInputValues) return Outcome::kRefused;
    }
    device->run = nimbo_test::ForwardEveryOutput(*device->made.instance);
    return device->run.status == krni::KRN_OK ? Outcome::kComputed : Outcome::kFailed;
}

// The inputs' dims with the height or the width (chosen by the text) one
// smaller where it is above 1; empty when no input has a spatial dim to spare.
krni::InputShapesMap Smaller(krni::Instance& instance, uint64_t choice) {
    krni::BlobMap inputs;
    krni::InputShapesMap shapes;
    if (instance.GetAllInputBlobs(inputs) != krni::KRN_OK) return shapes;
    bool changed = false;
    for (const auto& input : inputs) {
        krni::DimsVector dims = input.second->GetBlobDesc().dims;
        const size_t axis = (choice & 1) ? 3 : 2;
        if (dims.size() == 4 && dims[axis] > 1) {
            --dims[axis];
            changed = true;
        }
        shapes[input.first] = dims;
    }
    return changed ? shapes : krni::InputShapesMap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string param(reinterpret_cast<const char*>(data), size);
    const std::string weights = WeightsOf(param);
    Device cpu{krni::DEVICE_NAIVE, "CPU", krni::PRECISION_HIGH, {}, {}};
    const Outcome reference = Run(param, weights, &cpu);
    if (reference == Outcome::kRefused) return 0;
    if (reference == Outcome::kFailed) MadeThenFailed(cpu, "at the model's dims");
    std::vector<Device> devices = {{krni::DEVICE_ARM, "packed", krni::PRECISION_HIGH, {}, {}},
                                   {krni::DEVICE_METAL, "Metal", krni::PRECISION_HIGH, {}, {}},
                                   {krni::DEVICE_ARM, "packed low-precision", krni::PRECISION_LOW, {}, {}}};
    std::vector<Device*> computing;
    // A device refuses a model when the instance is made, or computes it as
    // the CPU device does.
    for (Device& device : devices) {
        const Outcome outcome = Run(param, weights, &device);
        if (outcome == Outcome::kRefused) continue;
        if (outcome == Outcome::kFailed) MadeThenFailed(device, "at the model's dims");
        Compare(cpu.run, device, "at the model's dims");
        computing.push_back(&device);
    }
    if (computing.empty()) return 0;

    // Reshape down and back: every device accepts what the CPU device
    // accepts and then gives what a fresh instance of that size gives.
    krni::InputShapesMap own;
    krni::BlobMap inputs;
    if (cpu.made.instance->GetAllInputBlobs(inputs) != krni::KRN_OK) return 0;
    for (const auto& input : inputs) own[input.first] = input.second->GetBlobDesc().dims;
    const krni::InputShapesMap smaller = Smaller(*cpu.made.instance, Fnv1a(param));
    if (smaller.empty()) return 0;
    const nimbo_test::DeviceRun first = cpu.run;
    Device fresh{krni::DEVICE_NAIVE, "CPU", krni::PRECISION_HIGH, {}, {}};
    if (cpu.made.instance->Reshape(smaller) != krni::KRN_OK) return 0;
    const Outcome at_smaller = Run(param, weights, &fresh, smaller);
    if (at_smaller == Outcome::kFailed) MadeThenFailed(fresh, "at smaller dims");
    // A reshape accepts what creation accepts at those dims.
    if (!fresh.made.instance) {
        Report("the CPU device accepts a reshape to smaller dims where a fresh instance is refused: " +
               fresh.made.status.description());
    }
    if (at_smaller != Outcome::kComputed) return 0;
    const struct {
        const krni::InputShapesMap* shapes;
        const nimbo_test::DeviceRun* expected;
        const char* when;
    } steps[] = {{&smaller, &fresh.run, "after a reshape to smaller dims"}, {&own, &first, "after the reshape back"}};
    for (const auto& step : steps) {
        if (step.shapes != &smaller && cpu.made.instance->Reshape(*step.shapes) != krni::KRN_OK) {
            Report("the CPU device refuses the reshape back to the model's dims");
        }
        cpu.run = nimbo_test::ForwardEveryOutput(*cpu.made.instance);
        if (cpu.run.status != krni::KRN_OK) MadeThenFailed(cpu, step.when);
        Compare(*step.expected, cpu, step.when);
        for (Device* device : computing) {
            const krni::Status status = device->made.instance->Reshape(*step.shapes);
            if (status != krni::KRN_OK) Finding(device->name, step.when, "reshape refused: " + status.description());
            device->run = nimbo_test::ForwardEveryOutput(*device->made.instance);
            if (device->run.status != krni::KRN_OK) MadeThenFailed(*device, step.when);
            Compare(*step.expected, *device, step.when);
        }
    }
    return 0;
}
