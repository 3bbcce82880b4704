#include "forward_judge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "krn/core/blob.h"
#include "krn/core/blob_memory_size_info.h"
#include "krn/core/instance.h"
#include "krn/core/krn.h"
#include "krn/core/net_structure_queries.h"
#include "krn/interpreter/net_resource.h"
#include "krn/interpreter/net_structure.h"
#include "krn/layer/layer_data_types.h"
#include "krn/utils/dims_vector_utils.h"
#include "support/blob_memory_network.h"
#include "support/half_storing_network.h"
#include "support/packed_net.h"
#include "support/reference_net.h"

namespace nimbo_fuzz {

namespace {

// Models with larger inputs or blob memory are skipped: not wrong, only too
// slow for a sanitized run.
constexpr int64_t kMaxInputValues = 1 << 16;
constexpr int kMaxForwardBytes = 16 << 20;
// Relative to max(1, the CPU output's largest finite magnitude): ten times the
// one-layer float tolerance, for chains of fuzzed layers. A device storing
// halves is held to the harness's half tolerance.
constexpr float kFloatTolerance = 1e-4f;

struct Device {
    krni::DeviceType type;
    const char* name;
    krni::Precision precision;
    nimbo_test::NcnnInstance made;
    nimbo_test::DeviceRun run;
};

// A device that does not give what the CPU device gives.
std::string Disagrees(const char* device, const char* when, const std::string& what) {
    return std::string("the ") + device + " device disagrees with the CPU device " + when + ": " + what;
}

// Empty when a device's run agrees with a CPU instance's (the device's own
// instance too, after a reshape, against a fresh one).
std::string Compare(const nimbo_test::DeviceRun& expected, const Device& device, const char* when) {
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
    if (disagreement.empty()) return disagreement;
    if (device.type == krni::DEVICE_NAIVE) {
        return std::string("a reshaped CPU instance disagrees with a fresh one ") + when + ": " + disagreement;
    }
    return Disagrees(device.name, when, disagreement);
}

// An instance that was made and then failed its forward: made means it forwards.
std::string MadeThenFailed(const Device& device, const char* when) {
    return std::string("the ") + device.name + " device made the instance, then its forward failed " + when + ": " +
           device.run.status.description();
}

// Bit for bit, a NaN meeting a NaN.
bool Same(const nimbo_test::DeviceRun& a, const nimbo_test::DeviceRun& b) {
    if (a.dims != b.dims || a.outputs.size() != b.outputs.size()) return false;
    for (const auto& output : a.outputs) {
        auto other = b.outputs.find(output.first);
        if (other == b.outputs.end() || other->second.size() != output.second.size()) return false;
        for (size_t i = 0; i < output.second.size(); ++i) {
            const float x = output.second[i], y = other->second[i];
            if (!(std::isnan(x) && std::isnan(y)) && std::memcmp(&x, &y, sizeof(x)) != 0) return false;
        }
    }
    return true;
}

enum class Outcome {
    // No instance, or one too large to be worth the time.
    kRefused,
    // An instance whose forward failed.
    kFailed,
    kComputed,
};

// An instance of the model on the device, forwarded with every output read.
Outcome Run(const Model& model, Device* device, const krni::InputShapesMap& shapes = {}) {
    device->made = nimbo_test::CreateModelInstance(model.type, model.description, model.weights, device->type,
                                                   device->precision, shapes);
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
    device->run = nimbo_test::ForwardEveryOutput(*device->made.instance, model.inputs);
    return device->run.status == krni::KRN_OK ? Outcome::kComputed : Outcome::kFailed;
}

// Whether a refusal names a layer of the model, as the engine's messages
// name one (krni::NamesLayer), or one of its network inputs or outputs
// ("input <name>", "output <name>": an output no layer writes has no layer
// to name).
bool NamesALayerOrInput(const krni::NetStructure& structure, const std::string& message) {
    for (const auto& layer : structure.layers) {
        if (layer && krni::NamesLayer(message, layer->name)) return true;
    }
    const auto names = [&message](const std::string& named) {
        for (size_t at = message.find(named); at != std::string::npos; at = message.find(named, at + 1)) {
            const size_t end = at + named.size();
            if (end == message.size() || std::strchr(" :,)", message[end]) != nullptr) return true;
        }
        return false;
    };
    for (const auto& input : structure.input_shapes) {
        if (names("input " + input.first)) return true;
    }
    for (const std::string& output : structure.outputs) {
        if (names("output " + output)) return true;
    }
    return false;
}

// A device that refused the instance when it was made, without naming the
// layer or the network input it refuses.
std::string RefusedNamingNothing(const krni::NetStructure& structure, const Device& device) {
    // A model of no layer and no input has nothing to name.
    const bool empty = structure.layers.empty() && structure.input_shapes.empty();
    if (device.made.instance || empty || NamesALayerOrInput(structure, device.made.status.message())) {
        return std::string();
    }
    return std::string("the ") + device.name + " device refuses the instance naming no layer or input: " +
           device.made.status.description();
}

// A second forward at the same dims gives the same values.
std::string Repeats(const Model& model, Device& device) {
    const nimbo_test::DeviceRun again = nimbo_test::ForwardEveryOutput(*device.made.instance, model.inputs);
    if (again.status != krni::KRN_OK) {
        return std::string("the ") + device.name + " device's second forward failed: " + again.status.description();
    }
    if (!Same(device.run, again)) {
        return std::string("the ") + device.name + " device gives other values on a second forward: " +
               nimbo_test::DescribeDisagreement(device.run, again, 0.0f);
    }
    return std::string();
}

// Whether a layer of the model reads the network input where its kind does
// not compute on it (layer_data_types): as indices, a shape or counts, or in
// a kind that reads its inputs itself. Such values were chosen for the
// model's dims and may point past smaller data, which a forward rightly
// refuses; int32 data is tried at smaller dims as float data is.
bool ReadBesideData(const krni::NetStructure& structure, const std::string& input) {
    for (const auto& layer : structure.layers) {
        for (size_t i = 0; i < layer->inputs.size(); ++i) {
            if (layer->inputs[i] == input && !krni::KindComputesOnInput(layer->type, i)) return true;
        }
    }
    return false;
}

}  // namespace

krni::InputShapesMap Smaller(krni::Instance& instance, const krni::NetStructure& structure, uint64_t choice) {
    krni::BlobMap inputs;
    krni::InputShapesMap shapes;
    if (instance.GetAllInputBlobs(inputs) != krni::KRN_OK) return shapes;
    for (const auto& input : inputs) {
        if (input.second->GetBlobDesc().data_type == krni::DATA_TYPE_INT32 && ReadBesideData(structure, input.first)) {
            return shapes;
        }
    }
    bool changed = false;
    for (const auto& input : inputs) {
        krni::DimsVector dims = input.second->GetBlobDesc().dims;
        if (dims.size() == 4) {
            const size_t axis = (choice & 1) ? 3 : 2;
            if (dims[axis] > 1) {
                --dims[axis];
                changed = true;
            }
        } else {
            for (size_t axis = dims.size(); axis > 0; --axis) {
                if (dims[axis - 1] > 1 && (axis > 1 || dims.size() == 1)) {
                    --dims[axis - 1];
                    changed = true;
                    break;
                }
            }
        }
        shapes[input.first] = dims;
    }
    return changed ? shapes : krni::InputShapesMap();
}

namespace {

uint64_t Fnv1a(const std::string& text) {
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

// A writer and the model type its files are read back as.
struct Writer {
    const char* name;
    // -1: the own format; else the second format's version.
    int version;
    krni::ModelType read_as;
};

const Writer kWriters[] = {
    {"own-format", -1, krni::MODEL_TYPE_KRN},
    {"second-format v0", 0, krni::MODEL_TYPE_CORVNETV3},
    {"second-format v1", 1, krni::MODEL_TYPE_CORVNETV3},
    {"second-format v2", 2, krni::MODEL_TYPE_CORVNETV3},
    {"second-format v3", 3, krni::MODEL_TYPE_CORVNETV3},
};

bool HasWeightRecord(const krni::NetResource& resource) {
    for (const auto& record : resource.layer_resources) {
        if (record.second) return true;
    }
    return false;
}

// Every writer packs the model the CPU device computed as `expected`, or
// refuses naming what it cannot write; what it packs reads back and computes
// the same.
std::string PacksBack(const Model& model, const nimbo_test::DeviceRun& expected) {
    krni::KRN read;
    krni::ModelConfig config;
    config.model_type = model.type;
    config.params = {model.description, model.weights};
    if (read.Init(config) != krni::KRN_OK) return "the model reads once but not twice";
    for (const Writer& writer : kWriters) {
        krni::NetStructure& structure = *read.GetNetStructure();
        krni::NetResource& resource = *read.GetNetResource();
        nimbo_test::PackedNet packed;
        krni::Status status = nimbo_test::PackNet(structure, resource, writer.version, &packed);
        // The writers refuse a model of no weight record (as the README
        // says); without constants its description says all there is of it.
        if (!HasWeightRecord(resource) && status == krni::KRNERR_ILLEGAL_MODEL) {
            if (!resource.constants.empty()) continue;
            status = nimbo_test::PackDescription(structure, resource, writer.version, &packed);
        }
        if (status == krni::KRNERR_WRITE_FAILED) {
            const std::string& message = status.message();
            if (message.find("layer ") == std::string::npos && message.find("input") == std::string::npos) {
                return std::string("the ") + writer.name + " writer refuses without naming the layer: " +
                       status.description();
            }
            continue;
        }
        if (status != krni::KRN_OK) {
            return std::string("the ") + writer.name + " writer fails: " + status.description();
        }
        Model back = model;
        back.type = writer.read_as;
        back.description = packed.proto;
        back.weights = packed.model;
        Device cpu{krni::DEVICE_NAIVE, "CPU", krni::PRECISION_HIGH, {}, {}};
        const Outcome outcome = Run(back, &cpu);
        if (outcome != Outcome::kComputed) {
            return std::string("the ") + writer.name + " writer's model does not compute after reading back: " +
                   (cpu.made.instance ? cpu.run.status : cpu.made.status).description();
        }
        const std::string disagreement =
            nimbo_test::DescribeDisagreement(expected, cpu.run, krni::DEVICE_NAIVE, krni::PRECISION_HIGH);
        if (!disagreement.empty()) {
            return std::string("the ") + writer.name + " writer's model computes otherwise after reading back: " +
                   disagreement;
        }
    }
    return std::string();
}

// A forward that refuses the values it was given, not the instance: indices
// or counts outside what they index, which the kinds check before writing.
bool RefusesTheValues(const krni::Status& status) {
    for (const char* part :
         {"indices are outside the data", "value outside the bins", "index is outside the batch", "invalid slice_index",
          "the value of indics is invalid", "the value of indices is invalid"}) {
        if (status.message().find(part) != std::string::npos) return true;
    }
    return false;
}

// The CPU device's runs at `shapes` with the model's float inputs moved up,
// then down, by one part in 1024 (a half's rounding, twice over), and with
// every blob stored as a half: where a chain amplifies that rounding (a
// tangent near its pole, an exp truncated to an integer), what its outputs
// may become. An input the model gives no values gets the runner's own, as
// the reference run did.
std::vector<nimbo_test::DeviceRun> MovedByHalves(const Model& model, krni::Instance& reference,
                                                 const krni::InputShapesMap& shapes) {
    std::vector<nimbo_test::DeviceRun> runs;
    krni::BlobMap inputs;
    if (reference.GetAllInputBlobs(inputs) != krni::KRN_OK) return runs;
    for (const float step : {1.0f / 1024.0f, -1.0f / 1024.0f}) {
        Model moved = model;
        for (const auto& input : inputs) {
            if (input.second->GetBlobDesc().data_type != krni::DATA_TYPE_FLOAT) continue;
            const int64_t count = krni::DimsVectorUtils::CheckedCount(input.second->GetBlobDesc().dims);
            auto given = moved.inputs.find(input.first);
            std::vector<float>& values = moved.inputs[input.first];
            if (given == moved.inputs.end() && count > 0) {
                values = nimbo_test::DeterministicInput(input.first, static_cast<size_t>(count));
            }
            for (float& v : values) v += v * step;
        }
        Device cpu{krni::DEVICE_NAIVE, "CPU", krni::PRECISION_HIGH, {}, {}};
        if (Run(moved, &cpu, shapes) == Outcome::kComputed) runs.push_back(cpu.run);
    }
    // Every blob stored as a half between layers, as the Metal device stores
    // them: an intermediate rounded next to an integer before a Ceil, or next
    // to 1 before an Asin.
    krni::NetworkConfig config;
    config.device_type = krni::DEVICE_NAIVE;
    config.precision = krni::PRECISION_HIGH;
    config.network_type = nimbo_test::UseHalfStoringNetwork();
    const nimbo_test::NcnnInstance stored =
        nimbo_test::CreateModelInstance(model.type, model.description, model.weights, config, shapes);
    if (stored.instance) {
        const nimbo_test::DeviceRun run = nimbo_test::ForwardEveryOutput(*stored.instance, model.inputs);
        if (run.status == krni::KRN_OK) runs.push_back(run);
    }
    return runs;
}

// The Metal device's halves against the CPU run `expected` of the instance
// `reference` at `shapes`, element by element: an element past the tolerance
// is excused only where the CPU device's own outputs move as far when the
// inputs move by a half's rounding (MovedByHalves), not the whole model.
std::string CompareHalves(const Model& model, krni::Instance& reference, const krni::InputShapesMap& shapes,
                          const nimbo_test::DeviceRun& expected, const Device& device, const char* when) {
    const nimbo_test::DeviceJudgement judgement = nimbo_test::JudgementOf(device.type, device.precision);
    const std::string disagreement = nimbo_test::DescribeDisagreementBeside(
        expected, MovedByHalves(model, reference, shapes), device.run, std::max(judgement.tolerance, kFloatTolerance),
        judgement.largest_held);
    return disagreement.empty() ? disagreement : Disagrees(device.name, when, disagreement);
}

}  // namespace

bool ExcuseCastNeighbours(const Model& model, const krni::InputShapesMap& shapes,
                          const nimbo_test::DeviceRun& expected, float tolerance, nimbo_test::DeviceRun* run) {
    const nimbo_test::NcnnInstance every =
        nimbo_test::CreateEveryBlobInstance(model.type, model.description, model.weights, shapes);
    krni::BlobMap blobs;
    if (!every.instance || every.instance->GetAllOutputBlobs(blobs) != krni::KRN_OK) return false;
    nimbo_test::DeviceRun values;
    bool excused = false;
    for (const auto& layer : every.krn->GetNetStructure()->layers) {
        if (!layer || layer->type != krni::LAYER_CAST || layer->inputs.empty() || layer->outputs.empty()) continue;
        const auto want = expected.outputs.find(layer->outputs[0]);
        const auto got = run->outputs.find(layer->outputs[0]);
        const auto input = blobs.find(layer->inputs[0]);
        if (want == expected.outputs.end() || got == run->outputs.end() || input == blobs.end() ||
            input->second->GetBlobDesc().data_type != krni::DATA_TYPE_FLOAT) {
            continue;
        }
        if (values.outputs.empty()) values = nimbo_test::ForwardEveryOutput(*every.instance, model.inputs);
        const auto x = values.outputs.find(layer->inputs[0]);
        if (values.status != krni::KRN_OK || x == values.outputs.end() || x->second.size() != want->second.size() ||
            got->second.size() != want->second.size()) {
            continue;
        }
        for (size_t k = 0; k < want->second.size(); ++k) {
            if (got->second[k] != want->second[k] &&
                nimbo_test::CastMayFlip(x->second[k], want->second[k], got->second[k], tolerance)) {
                got->second[k] = want->second[k];
                excused = true;
            }
        }
    }
    return excused;
}

namespace {

// A device's run against the CPU run `expected` of the instance `reference`
// at `shapes` (Compare; CompareHalves where the device stores halves), a
// Cast's neighbour excused where its float input lies at the turn.
std::string Judged(const Model& model, krni::Instance& reference, const krni::InputShapesMap& shapes,
                   const nimbo_test::DeviceRun& expected, const Device& device, const char* when) {
    std::string finding = Compare(expected, device, when);
    if (finding.empty()) return finding;
    Device excused = device;
    const float tolerance = std::max(nimbo_test::JudgementOf(device.type, device.precision).tolerance, kFloatTolerance);
    if (ExcuseCastNeighbours(model, shapes, expected, tolerance, &excused.run)) {
        finding = Compare(expected, excused, when);
    }
    if (finding.empty() || device.type != krni::DEVICE_METAL) return finding;
    return CompareHalves(model, reference, shapes, expected, excused, when);
}

// The network inputs some layer reads after its first input: operands,
// indices, and values a kind may read into its record.
std::vector<std::string> OperandInputs(const Model& model) {
    krni::KRN read;
    krni::ModelConfig config;
    config.model_type = model.type;
    config.params = {model.description, model.weights};
    std::set<std::string> names;
    if (read.Init(config) != krni::KRN_OK) return {};
    const krni::NetStructure& structure = *read.GetNetStructure();
    for (const auto& layer : structure.layers) {
        for (size_t i = 1; layer && i < layer->inputs.size(); ++i) {
            if (structure.input_shapes.count(layer->inputs[i])) names.insert(layer->inputs[i]);
        }
    }
    return std::vector<std::string>(names.begin(), names.end());
}

// Where a network input feeds a layer after its first input, the instances
// made compute with the values fed at every forward: forwarded with the
// model's values and with others, they give what a fresh CPU instance of the
// model with that input stored as a model constant of those values gives (an
// instance that read them when it was made, into a layer's record, had to be
// refused then). Devices are held as at the model's dims.
std::string FollowsFedValues(const Model& model, Device& cpu, const std::vector<Device*>& computing) {
    krni::BlobMap inputs;
    if (cpu.made.instance->GetAllInputBlobs(inputs) != krni::KRN_OK) return std::string();
    for (const std::string& name : OperandInputs(model)) {
        const auto blob = inputs.find(name);
        if (blob == inputs.end()) continue;
        const krni::BlobDesc& desc = blob->second->GetBlobDesc();
        const auto given = model.inputs.find(name);
        std::vector<float> values = given != model.inputs.end()
                                        ? given->second
                                        : nimbo_test::DeterministicInput(
                                              name, static_cast<size_t>(krni::DimsVectorUtils::Count(desc.dims)));
        values.resize(static_cast<size_t>(krni::DimsVectorUtils::Count(desc.dims)));
        const std::vector<std::vector<float>> sets = FedValueSets(values, desc.data_type == krni::DATA_TYPE_INT32);
        for (const std::vector<float>& fed : sets) {
            if (&fed != &sets[0] && fed == sets[0]) continue;
            nimbo_test::PackedNet frozen;
            if (nimbo_test::FreezeInput(model.type, model.description, model.weights, name, fed, &frozen) !=
                krni::KRN_OK) {
                break;
            }
            Model stored = model;
            stored.type = krni::MODEL_TYPE_KRN;
            stored.description = frozen.proto;
            stored.weights = frozen.model;
            stored.inputs[name] = fed;
            Device fresh{krni::DEVICE_NAIVE, "CPU", krni::PRECISION_HIGH, {}, {}};
            if (Run(stored, &fresh) != Outcome::kComputed) break;
            const std::string when = "with input " + name + (&fed != &sets[0] ? " fed other values" : " fed");
            std::vector<Device*> held = {&cpu};
            held.insert(held.end(), computing.begin(), computing.end());
            for (Device* device : held) {
                Model moved = model;
                moved.inputs[name] = fed;
                device->run = nimbo_test::ForwardEveryOutput(*device->made.instance, moved.inputs);
                if (device->run.status != krni::KRN_OK && RefusesTheValues(device->run.status)) continue;
                if (device->run.status != krni::KRN_OK) return MadeThenFailed(*device, when.c_str());
                if (device == &cpu) {
                    const std::string otherwise =
                        nimbo_test::DescribeDisagreement(fresh.run, cpu.run, kFloatTolerance);
                    if (!otherwise.empty()) {
                        return "the CPU device computes otherwise " + when +
                               " than with it stored as a model constant of those values: " + otherwise;
                    }
                    continue;
                }
                const std::string finding =
                    Judged(moved, *cpu.made.instance, {}, fresh.run, *device, (when + ", as with it stored").c_str());
                if (!finding.empty()) return finding;
            }
        }
    }
    return std::string();
}

// The CPU device's run at `shapes` (the model's own dims when empty) held to
// the kinds' rules, where the reference covers every layer of the model and
// judges some output (`verdict->held` then): a computed run gives the outputs
// it judges, and none computes where a layer's rule gives no value.
std::string HeldToTheRules(const Model& model, const krni::InputShapesMap& shapes, const nimbo_test::DeviceRun& run,
                           const char* when, Verdict* verdict) {
    const nimbo_test::ReferenceRun expected =
        nimbo_test::ReferenceForward(model.type, model.description, model.weights, shapes, model.inputs);
    if (expected.outcome == nimbo_test::ReferenceOutcome::kUncovered) return std::string();
    verdict->held = true;
    if (expected.outcome == nimbo_test::ReferenceOutcome::kNoValue) {
        return std::string("the CPU device computes ") + when + " where the kind's rule gives no value: " +
               expected.why;
    }
    const std::string departure = nimbo_test::DescribeReferenceDisagreement(expected, run);
    if (departure.empty()) return departure;
    return std::string("the CPU device departs from the kinds' rules ") + when + ": " + departure;
}

}  // namespace

bool RefusedByAReshapeLayer(const krni::NetStructure& structure, const krni::Status& status) {
    const std::string& message = status.message();
    for (const auto& layer : structure.layers) {
        if (!layer) continue;
        const std::string label = krni::LayerLabel(*layer);
        if (message.compare(0, label.size(), label) == 0 && message.size() > label.size() &&
            (message[label.size()] == ':' || message[label.size()] == ' ')) {
            return layer->type == krni::LAYER_RESHAPE;
        }
    }
    return false;
}

bool AFreshInstanceIsRefused(const Model& model, krni::DeviceType device, krni::Precision precision,
                             const krni::InputShapesMap& shapes, krni::Status* refusal) {
    const nimbo_test::NcnnInstance fresh =
        nimbo_test::CreateModelInstance(model.type, model.description, model.weights, device, precision, shapes);
    const bool refused = !fresh.instance && fresh.status != krni::KRN_OK;
    if (refused && refusal) *refusal = fresh.status;
    return refused;
}

std::string FreshRefusalNamingNothing(const krni::NetStructure& structure, const std::string& device,
                                      const krni::Status& refusal) {
    if (NamesALayerOrInput(structure, refusal.message())) return std::string();
    return "the " + device + " device refuses a reshape where a fresh instance is refused naming no layer or input: " +
           refusal.description();
}

std::string RefusedReshapeFinding(const Model& model, const krni::NetStructure& structure, krni::DeviceType device,
                                  krni::Precision precision, const char* name, const krni::Status& status,
                                  const krni::InputShapesMap& own, const krni::InputShapesMap& smaller) {
    // Smaller inputs may give a blob that asks more of a device's memory
    // than the device planned at the model's dims: a Range to a limit from
    // the dims, or fewer elements laid out in more packed lanes. Each device
    // sizes its blobs its own way: it may refuse them, naming the blob that
    // grows there, and then forwards at the model's dims as before.
    const std::string blob = BlobPastPlannedMemory(status);
    if (!blob.empty() && ABlobGrows(model, device, precision, blob, own, smaller)) {
        return std::string();
    }
    // As the CPU device takes only dims a fresh instance of it takes, another
    // may refuse dims where its fresh instance is refused (a pad from the
    // dims that crops there, which its kernels do not).
    krni::Status fresh_refusal;
    if (!AFreshInstanceIsRefused(model, device, precision, smaller, &fresh_refusal)) {
        return Disagrees(name, "after a reshape to smaller dims", "reshape refused: " + status.description());
    }
    // The fresh refusal that excuses this one names what it refuses, as
    // every refusal when made does.
    return FreshRefusalNamingNothing(structure, name, fresh_refusal);
}

std::string BlobPastPlannedMemory(const krni::Status& status) {
    const auto ends_with = [](const std::string& text, const std::string& end) {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    };
    const std::string& message = status.message();
    const size_t takes = message.find(" takes ");
    if (status != krni::KRNERR_INST_ERR || takes == 0 || takes == std::string::npos ||
        !ends_with(message, ": reshape exceeds planned blob memory")) {
        return std::string();
    }
    // The blob's name is the word before " takes ", after the words that
    // say what it is.
    const size_t space = message.rfind(' ', takes - 1);
    const std::string head = message.substr(0, space == std::string::npos ? 0 : space + 1);
    if (head != "network input " && !ends_with(head, ": its output ")) return std::string();
    return message.substr(space + 1, takes - space - 1);
}

bool ABlobGrows(const Model& model, krni::DeviceType device, krni::Precision precision, const std::string& blob,
                const krni::InputShapesMap& own, const krni::InputShapesMap& smaller) {
    krni::NetworkConfig config;
    config.device_type = device;
    config.precision = precision;
    config.network_type = nimbo_test::UseBlobMemoryNetwork();
    const nimbo_test::NcnnInstance made =
        nimbo_test::CreateModelInstance(model.type, model.description, model.weights, config, own);
    auto* network = made.instance ? dynamic_cast<nimbo_test::BlobMemoryNetwork*>(made.instance->GetNetwork()) : nullptr;
    krni::BlobMemorySizeInfo at_own, at_smaller;
    if (!network || !network->MemoryOf(blob, &at_own) || made.instance->Reshape(smaller) != krni::KRN_OK ||
        !network->MemoryOf(blob, &at_smaller)) {
        return false;
    }
    return !krni::BlobMemoryHolds(at_own, at_smaller);
}

namespace {

// The rules of Judge; empty when they hold.
std::string Findings(const Model& model, Verdict* verdict) {
    // A model that does not read is no device's to refuse.
    krni::KRN read;
    krni::ModelConfig config;
    config.model_type = model.type;
    config.params = {model.description, model.weights};
    const krni::Status readable = read.Init(config);
    if (readable != krni::KRN_OK) {
        verdict->refusal = readable.description();
        return std::string();
    }
    const krni::NetStructure& structure = *read.GetNetStructure();
    Device cpu{krni::DEVICE_NAIVE, "CPU", krni::PRECISION_HIGH, {}, {}};
    const Outcome reference = Run(model, &cpu);
    if (reference == Outcome::kRefused) {
        verdict->refusal = cpu.made.instance ? "too large" : cpu.made.status.description();
        return RefusedNamingNothing(structure, cpu);
    }
    if (reference == Outcome::kFailed && RefusesTheValues(cpu.run.status)) {
        verdict->refusal = cpu.run.status.description();
        return std::string();
    }
    if (reference == Outcome::kFailed) return MadeThenFailed(cpu, "at the model's dims");
    verdict->computed = true;
    std::string finding = Repeats(model, cpu);
    if (finding.empty()) finding = HeldToTheRules(model, {}, cpu.run, "at the model's dims", verdict);
    if (!finding.empty()) return finding;
    std::vector<Device> devices = {{krni::DEVICE_ARM, "packed", krni::PRECISION_HIGH, {}, {}},
                                   {krni::DEVICE_METAL, "Metal", krni::PRECISION_HIGH, {}, {}},
                                   {krni::DEVICE_ARM, "packed low-precision", krni::PRECISION_LOW, {}, {}}};
    std::vector<Device*> computing;
    // A device refuses a model when the instance is made, or computes it as
    // the CPU device does.
    for (Device& device : devices) {
        const Outcome outcome = Run(model, &device);
        if (outcome == Outcome::kRefused) {
            finding = RefusedNamingNothing(structure, device);
            if (!finding.empty()) return finding;
            continue;
        }
        if (outcome == Outcome::kFailed) return MadeThenFailed(device, "at the model's dims");
        finding = Judged(model, *cpu.made.instance, {}, cpu.run, device, "at the model's dims");
        if (finding.empty()) finding = Repeats(model, device);
        if (!finding.empty()) return finding;
        computing.push_back(&device);
    }
    if (model.pack) {
        finding = PacksBack(model, cpu.run);
        if (!finding.empty()) return finding;
    }
    const nimbo_test::DeviceRun made_run = cpu.run;
    finding = FollowsFedValues(model, cpu, computing);
    if (!finding.empty()) return finding;
    cpu.run = made_run;

    // Reshape down and back: every device accepts what the CPU device
    // accepts and then gives what a fresh instance of that size gives.
    krni::InputShapesMap own;
    krni::BlobMap inputs;
    if (cpu.made.instance->GetAllInputBlobs(inputs) != krni::KRN_OK) return std::string();
    for (const auto& input : inputs) own[input.first] = input.second->GetBlobDesc().dims;
    const krni::InputShapesMap smaller =
        Smaller(*cpu.made.instance, *cpu.made.krn->GetNetStructure(), Fnv1a(model.description));
    if (smaller.empty()) return std::string();
    const nimbo_test::DeviceRun first = cpu.run;
    Device fresh{krni::DEVICE_NAIVE, "CPU", krni::PRECISION_HIGH, {}, {}};
    if (cpu.made.instance->Reshape(smaller) != krni::KRN_OK) return std::string();
    const Outcome at_smaller = Run(model, &fresh, smaller);
    if (at_smaller == Outcome::kFailed) return MadeThenFailed(fresh, "at smaller dims");
    // A reshape accepts what creation accepts at those dims, but for a
    // Reshape layer's: its first computation generalises the stored shape
    // (kept dims copied, a lone other entry inferred) so that the record fits
    // other dims, which a fresh instance at those dims never had. The
    // reshaped instance is then held to its own run there.
    nimbo_test::DeviceRun generalised;
    if (!fresh.made.instance) {
        if (!RefusedByAReshapeLayer(*cpu.made.krn->GetNetStructure(), fresh.made.status)) {
            return "the CPU device accepts a reshape to smaller dims where a fresh instance is refused: " +
                   fresh.made.status.description();
        }
        generalised = nimbo_test::ForwardEveryOutput(*cpu.made.instance, model.inputs);
        if (generalised.status != krni::KRN_OK) {
            cpu.run = generalised;
            return MadeThenFailed(cpu, "after a reshape to smaller dims");
        }
    } else if (at_smaller != Outcome::kComputed) {
        return std::string();
    }
    const struct {
        const krni::InputShapesMap* shapes;
        const nimbo_test::DeviceRun* expected;
        const char* when;
    } steps[] = {{&smaller, fresh.made.instance ? &fresh.run : &generalised, "after a reshape to smaller dims"},
                 {&own, &first, "after the reshape back"}};
    for (const auto& step : steps) {
        if (step.shapes != &smaller && cpu.made.instance->Reshape(*step.shapes) != krni::KRN_OK) {
            return "the CPU device refuses the reshape back to the model's dims";
        }
        cpu.run = nimbo_test::ForwardEveryOutput(*cpu.made.instance, model.inputs);
        if (cpu.run.status != krni::KRN_OK) return MadeThenFailed(cpu, step.when);
        finding = Compare(*step.expected, cpu, step.when);
        // A reshaped instance whose Reshape layer generalised its shape holds
        // a record no fresh instance of those dims has: its own run there.
        if (finding.empty() && (step.shapes != &smaller || fresh.made.instance)) {
            finding = HeldToTheRules(model, *step.shapes, cpu.run, step.when, verdict);
        }
        if (!finding.empty()) return finding;
        for (Device* device : computing) {
            const krni::Status status = device->made.instance->Reshape(*step.shapes);
            const bool kept = status != krni::KRN_OK;
            if (kept && step.shapes != &smaller) {
                return Disagrees(device->name, step.when, "reshape refused: " + status.description());
            }
            if (kept) {
                finding = RefusedReshapeFinding(model, structure, device->type, device->precision, device->name,
                                                status, own, smaller);
                if (!finding.empty()) return finding;
            }
            device->run = nimbo_test::ForwardEveryOutput(*device->made.instance, model.inputs);
            if (device->run.status != krni::KRN_OK) return MadeThenFailed(*device, step.when);
            finding = kept ? Judged(model, *cpu.made.instance, own, first, *device, "after a reshape it refused")
                           : Judged(model, *cpu.made.instance, *step.shapes, *step.expected, *device, step.when);
            if (!finding.empty()) return finding;
        }
    }
    return std::string();
}

}  // namespace

krni::InputShapesMap RangeLeast(const krni::InputShapesMap& given, const krni::InputShapesMap& largest) {
    krni::InputShapesMap least = largest;
    for (const auto& input : given) {
        const auto own = largest.find(input.first);
        if (own == largest.end() || own->second.size() != input.second.size()) return krni::InputShapesMap();
        for (size_t i = 0; i < input.second.size(); ++i) {
            if (input.second[i] < 0 || input.second[i] > own->second[i]) return krni::InputShapesMap();
        }
        least[input.first] = input.second;
    }
    return least;
}

std::vector<RangeStep> RangeSteps(const krni::InputShapesMap& least, const krni::InputShapesMap& largest) {
    krni::InputShapesMap past = largest, inside = largest;
    bool spans = false;
    for (const auto& input : least) {
        const auto own = largest.find(input.first);
        if (own == largest.end() || own->second.size() != input.second.size()) return {};
        for (size_t i = 0; i < input.second.size(); ++i) {
            if (input.second[i] == own->second[i]) continue;
            spans = true;
            ++past[input.first][i];
            inside[input.first][i] = (input.second[i] + own->second[i]) / 2;
        }
    }
    if (!spans) {
        auto grown = past.find("data");
        if (grown == past.end() || grown->second.empty()) grown = past.begin();
        if (grown == past.end() || grown->second.empty()) return {};
        ++grown->second[0];
    }
    std::vector<RangeStep> steps = {
        {past, RangeStep::Where::kPast, "after a reshape of an instance made for a range past its largest dims"}};
    if (inside != least && inside != largest) {
        steps.push_back(
            {inside, RangeStep::Where::kInside, "after a reshape of an instance made for a range inside it"});
    }
    if (least != largest) {
        steps.push_back(
            {least, RangeStep::Where::kInside, "after a reshape of an instance made for a range to its least dims"});
    }
    steps.push_back({largest, RangeStep::Where::kBack,
                     "after the reshape of an instance made for a range back to its largest dims"});
    return steps;
}

namespace {

// The kinds that read indices into their data: what the indices address
// along an axis depends on the dims an instance runs at.
bool ReadsIndices(krni::LayerType type) {
    return type == krni::LAYER_GATHER || type == krni::LAYER_GATHERND || type == krni::LAYER_SCATTER ||
           type == krni::LAYER_SCATTER_ND || type == krni::LAYER_SCATTER_ELEMENTS;
}

}  // namespace

std::string RangeRefusalFinding(const Model& model, const krni::NetStructure& structure, krni::DeviceType device,
                                krni::Precision precision, const char* name, const krni::Status& status,
                                const krni::InputShapesMap& least) {
    const std::string refuses = std::string("the ") + name +
                                " device refuses an instance made for a range of input dims whose largest dims a "
                                "fresh instance takes";
    if (!NamesALayerOrInput(structure, status.message())) {
        return refuses + ", naming no layer or input: " + status.description();
    }
    krni::Status fresh;
    if (!AFreshInstanceIsRefused(model, device, precision, least, &fresh)) {
        return refuses + ", and a fresh one at its least dims is made too: " + status.description();
    }
    if (!NamesALayerOrInput(structure, fresh.message())) {
        return refuses +
               ", where a fresh instance at its least dims is refused naming no layer or input: " + fresh.description();
    }
    for (const auto& layer : structure.layers) {
        if (layer && ReadsIndices(layer->type) && krni::NamesLayer(fresh.message(), layer->name)) {
            return refuses + ", for what the indices of " + krni::LayerLabel(*layer) +
                   " address at its least dims, which a forward at the dims it runs at meets: " + status.description();
        }
    }
    return std::string();
}

namespace {

// A fresh instance of the model on the device at `shapes`, forwarded with
// every output read: as Run, but an input of no element (a range's least
// dims) is forwarded too.
Outcome RunAt(const Model& model, Device* device, const krni::InputShapesMap& shapes) {
    device->made = nimbo_test::CreateModelInstance(model.type, model.description, model.weights, device->type,
                                                   device->precision, shapes);
    if (!device->made.instance) return Outcome::kRefused;
    device->run = nimbo_test::ForwardEveryOutput(*device->made.instance, model.inputs);
    return device->run.status == krni::KRN_OK ? Outcome::kComputed : Outcome::kFailed;
}

// A device's run of an instance made for a range against the run of a fresh
// CPU instance at the dims it is at (`shapes`): where that forward refuses
// the values fed (indices outside data the dims shrank), the device's fails
// too, whatever it says; else it gives what the fresh instance gives.
std::string GivesTheFreshRun(const Model& model, const Device& fresh, const krni::InputShapesMap& shapes,
                             const Device& device, const char* when) {
    if (fresh.run.status != krni::KRN_OK) {
        if (device.run.status != krni::KRN_OK) return std::string();
        return std::string("the ") + device.name + " device computes " + when +
               " where the CPU device's forward refuses the values: " + fresh.run.status.description();
    }
    if (device.run.status != krni::KRN_OK) return MadeThenFailed(device, when);
    if (device.type == krni::DEVICE_NAIVE) return Compare(fresh.run, device, when);
    return Judged(model, *fresh.made.instance, shapes, fresh.run, device, when);
}

// The range way (forward_judge.h): each device's instance made for the
// model's range of input dims, held step by step to fresh CPU instances.
std::string RangeFindings(const Model& model, Verdict* verdict) {
    krni::KRN read;
    krni::ModelConfig config;
    config.model_type = model.type;
    config.params = {model.description, model.weights};
    if (read.Init(config) != krni::KRN_OK) return std::string();
    const krni::NetStructure& structure = *read.GetNetStructure();
    Device largest_run{krni::DEVICE_NAIVE, "CPU", krni::PRECISION_HIGH, {}, {}};
    if (RunAt(model, &largest_run, {}) != Outcome::kComputed) return std::string();
    krni::InputShapesMap largest;
    krni::BlobMap inputs;
    if (largest_run.made.instance->GetAllInputBlobs(inputs) != krni::KRN_OK) return std::string();
    for (const auto& input : inputs) largest[input.first] = input.second->GetBlobDesc().dims;
    const krni::InputShapesMap least = RangeLeast(model.least, largest);
    const std::vector<RangeStep> steps = RangeSteps(least, largest);
    if (steps.empty()) return std::string();
    // What a fresh CPU instance gives at each step's dims; one made and then
    // failed for another reason than the values is a finding of its own.
    std::vector<Device> fresh(steps.size(), Device{krni::DEVICE_NAIVE, "CPU", krni::PRECISION_HIGH, {}, {}});
    for (size_t i = 0; i < steps.size(); ++i) {
        if (RunAt(model, &fresh[i], steps[i].shapes) == Outcome::kFailed && !RefusesTheValues(fresh[i].run.status)) {
            return "the CPU device made a fresh instance at the dims of a step of the range way (" +
                   std::string(steps[i].when) + "), then its forward failed: " + fresh[i].run.status.description();
        }
    }
    std::vector<Device> devices = {{krni::DEVICE_NAIVE, "CPU", krni::PRECISION_HIGH, {}, {}},
                                   {krni::DEVICE_ARM, "packed", krni::PRECISION_HIGH, {}, {}},
                                   {krni::DEVICE_METAL, "Metal", krni::PRECISION_HIGH, {}, {}},
                                   {krni::DEVICE_ARM, "packed low-precision", krni::PRECISION_LOW, {}, {}}};
    for (Device& device : devices) {
        if (device.type != krni::DEVICE_NAIVE &&
            AFreshInstanceIsRefused(model, device.type, device.precision, largest)) {
            continue;
        }
        device.made = nimbo_test::CreateModelInstance(model.type, model.description, model.weights, device.type,
                                                      device.precision, least, largest);
        if (!device.made.instance) {
            const std::string finding = RangeRefusalFinding(model, structure, device.type, device.precision,
                                                            device.name, device.made.status, least);
            if (!finding.empty()) return finding;
            continue;
        }
        const char* made = "at the largest dims of an instance made for a range";
        device.run = nimbo_test::ForwardEveryOutput(*device.made.instance, model.inputs);
        std::string finding = GivesTheFreshRun(model, largest_run, largest, device, made);
        if (!finding.empty()) return finding;
        if (device.type == krni::DEVICE_NAIVE) verdict->ranged = true;
        // The fresh run the instance gives at the dims it is at; none where
        // the CPU device computes nothing to hold it to there.
        const Device* at = &largest_run;
        const krni::InputShapesMap* at_shapes = &largest;
        for (size_t i = 0; i < steps.size(); ++i) {
            const RangeStep& step = steps[i];
            const krni::Status status = device.made.instance->Reshape(step.shapes);
            if (status != krni::KRN_OK) {
                if (step.where == RangeStep::Where::kBack) {
                    return std::string("the ") + device.name + " device refuses the reshape of an instance made " +
                           "for a range back to its largest dims: " + status.description();
                }
                if (step.where == RangeStep::Where::kInside) {
                    finding = RefusedReshapeFinding(model, structure, device.type, device.precision, device.name,
                                                    status, largest, step.shapes);
                    if (!finding.empty()) return finding;
                }
                if (!at) continue;
                const char* kept = "after a reshape of an instance made for a range that it refused";
                device.run = nimbo_test::ForwardEveryOutput(*device.made.instance, model.inputs);
                finding = GivesTheFreshRun(model, *at, *at_shapes, device, kept);
                if (!finding.empty()) return finding;
                continue;
            }
            if (!fresh[i].made.instance) {
                // As at the reshape to smaller dims: the CPU device takes only
                // dims a fresh instance takes, but for a Reshape layer's shape
                // generalised at the first dims.
                if (device.type == krni::DEVICE_NAIVE && !RefusedByAReshapeLayer(structure, fresh[i].made.status)) {
                    return std::string("the CPU device accepts a reshape where a fresh instance is refused, ") +
                           step.when + ": " + fresh[i].made.status.description();
                }
                at = nullptr;
                continue;
            }
            device.run = nimbo_test::ForwardEveryOutput(*device.made.instance, model.inputs);
            finding = GivesTheFreshRun(model, fresh[i], step.shapes, device, step.when);
            if (!finding.empty()) return finding;
            at = &fresh[i];
            at_shapes = &step.shapes;
        }
    }
    return std::string();
}

}  // namespace

std::vector<std::vector<float>> FedValueSets(std::vector<float> values, bool ints) {
    std::vector<float> other = values;
    if (ints) {
        for (float& v : values) v = static_cast<float>(nimbo_test::Int32Of(v));
        other = values;
        std::rotate(other.begin(), other.begin() + (other.empty() ? 0 : 1), other.end());
        if (other == values) {
            for (float& v : other) {
                const int32_t whole = nimbo_test::Int32Of(v);
                v = static_cast<float>(whole == 0 ? 1 : whole / 2);
            }
        }
    } else {
        for (float& v : other) v = v * 0.5f + 0.25f;
    }
    return {values, other};
}

Model OwnModelOf(const nimbo_test::OwnNet& net) {
    Model model;
    model.type = krni::MODEL_TYPE_KRN;
    model.description = net.description;
    model.weights = net.model;
    model.inputs = net.inputs;
    model.pack = true;
    model.least = net.least;
    return model;
}

Verdict Judge(const Model& model) {
    Verdict verdict;
    verdict.finding = Findings(model, &verdict);
    if (verdict.finding.empty() && verdict.computed && !model.least.empty()) {
        verdict.finding = RangeFindings(model, &verdict);
    }
    return verdict;
}

void Report(const std::string& finding) {
    std::fprintf(stderr, "forward fuzz: %s\n", finding.c_str());
    std::abort();
}

}  // namespace nimbo_fuzz
