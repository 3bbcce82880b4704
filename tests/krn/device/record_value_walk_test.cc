#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "krn/core/instance.h"
#include "krn/core/krn.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/interpreter/net_resource.h"
#include "krn/interpreter/net_structure.h"
#include "krn/layer/layer_creator.h"
#include "krn/layer/layer_data_types.h"
#include "support/ncnn_net.h"
#include "support/own_net_generator.h"
#include "support/packed_net.h"

// Walks of every layer kind the own format reads, over nets of the test kit's
// generator: a kind that reads an input's values into its record must declare
// it (BaseLayer::RecordValueInputs), and the values it reads from the dims
// follow every reshape, on every device.

namespace krni {
namespace {

using nimbo_test::DeviceRun;
using nimbo_test::NcnnInstance;
using nimbo_test::OwnNet;
using nimbo_test::PackedNet;
using nimbo_test::ValuesFromDims;

// The generator's net of the kind for a seed: eight bytes of it, so that
// every seed gives other choices from the first one on.
OwnNet NetOf(const std::string& kind, uint32_t seed, ValuesFromDims from_dims) {
    uint64_t state = (static_cast<uint64_t>(seed) + 1) * 0x9e3779b97f4a7c15ull;
    uint8_t bytes[8];
    for (uint8_t& byte : bytes) {
        state ^= state >> 29;
        state *= 0xbf58476d1ce4e5b9ull;
        byte = static_cast<uint8_t>(state >> 56);
    }
    nimbo_test::Choices choices(bytes, sizeof(bytes));
    return nimbo_test::GenerateOwnNet(choices, kind, from_dims, &nimbo_test::kAsDrawn);
}

// The inputs of the kind a node of `count` inputs declares.
std::vector<size_t> Declared(const std::string& kind, size_t count) {
    const std::unique_ptr<BaseLayer> layer(CreateLayer(GlobalConvertLayerType(kind)));
    return layer ? layer->RecordValueInputs(count) : std::vector<size_t>();
}

// Layer l0's inputs after its first that read a model constant of float or
// int32 values with dims (what a network input can hold), by position; and
// its input count.
std::map<size_t, std::string> ConstantOperands(const OwnNet& net, size_t* count) {
    std::map<size_t, std::string> operands;
    KRN reader;
    ModelConfig config;
    config.model_type = MODEL_TYPE_KRN;
    config.params = {net.description, net.model};
    *count = 0;
    if (reader.Init(config) != KRN_OK) return operands;
    const NetResource& resource = *reader.GetNetResource();
    for (const auto& layer : reader.GetNetStructure()->layers) {
        if (layer->name != "l0") continue;
        *count = layer->inputs.size();
        for (size_t i = 1; i < layer->inputs.size(); ++i) {
            const auto constant = resource.constants.find(layer->inputs[i]);
            if (constant == resource.constants.end() || !constant->second) continue;
            const DataType type = constant->second->GetDataType();
            if ((type == DATA_TYPE_FLOAT || type == DATA_TYPE_INT32) && !constant->second->GetBufferDims().empty()) {
                operands[i] = layer->inputs[i];
            }
        }
    }
    return operands;
}

// An instance of the written model on the device (at `shapes`, or the
// model's own dims), forwarded with the values.
DeviceRun RunOn(const PackedNet& model, DeviceType device, const nimbo_test::NamedValues& inputs,
                NcnnInstance* made, const InputShapesMap& shapes = {}) {
    *made = nimbo_test::CreateModelInstance(MODEL_TYPE_KRN, model.proto, model.model, device, PRECISION_HIGH, shapes);
    if (!made->instance) {
        DeviceRun run;
        run.status = made->status;
        return run;
    }
    return nimbo_test::ForwardEveryOutput(*made->instance, inputs);
}

// The model with layer l0's input `index` and every one after it dropped,
// so that the kind takes the record's own value in its place.
nimbo_test::PackedNet WithoutInputsFrom(const OwnNet& net, size_t index, Status* status) {
    PackedNet cut;
    *status = nimbo_test::RewriteOwnFormat(
        MODEL_TYPE_KRN, net.description, net.model,
        [&](NetStructure& structure, NetResource&) {
            for (const auto& layer : structure.layers) {
                if (layer->name == "l0" && index < layer->inputs.size()) layer->inputs.resize(index);
            }
            return Status();
        },
        &cut);
    return cut;
}

// Whether a net's declared input `index` of `count` holds a constant that
// differs from the record's own value: the model without the input (when it
// is the last, and dropping it leaves the other inputs their roles) computes
// otherwise than the constant model. Only then does a fed twin that kept the
// record's value, its input not declared, show in the walk.
bool ConstantDiffersFromTheRecord(const std::string& kind, const OwnNet& net, size_t index, size_t count,
                                  const DeviceRun& expected) {
    const std::vector<size_t> declared = Declared(kind, count), left = Declared(kind, index);
    const bool roles_kept = std::all_of(left.begin(), left.end(), [&](size_t i) {
        return i >= index || std::find(declared.begin(), declared.end(), i) != declared.end();
    });
    if (index + 1 != count || !roles_kept) return false;
    Status status;
    const PackedNet record = WithoutInputsFrom(net, index, &status);
    NcnnInstance made;
    const DeviceRun run = status == KRN_OK ? RunOn(record, DEVICE_NAIVE, net.inputs, &made) : DeviceRun();
    if (status == KRN_OK && !made.instance) {
        // A kind whose layer refuses the node without it (a Range of two
        // inputs) takes no record value in its place: the constant decides.
        return made.status.message().find("layer l0 (") != std::string::npos;
    }
    return made.instance && run.status == KRN_OK &&
           nimbo_test::DescribeDisagreement(expected, run, DEVICE_NAIVE, PRECISION_HIGH) != "";
}

// For every kind, nets where layer l0 reads a model constant after its first
// input; the twin where that constant is a network input fed the same values
// is refused when the instance is made, or computes what the constant model
// computes. A data operand (Add's second input) computes the same either way;
// a value the kind reads into its record is declared, and so refused; one
// read and not declared kept the record's own values and fails here. Every
// kind is walked until nets compute whose constant differs from the record's
// own value (and each declaring kind must meet one): nets refused for other
// reasons, or whose constant is the record's value, passed with TopK's
// declaration removed.
TEST(RecordValueWalkTest, AnOperandFedInComputesAsTheConstantOrIsRefused) {
    std::map<std::string, int> declaring, exercised, shown;
    for (const std::string& kind : nimbo_test::OwnNetKinds()) {
        // Three nets with constant operands, and one whose constant differs
        // from the record's own value, whatever the kind declares: the walk
        // must not lean on the declarations it checks. A declaring kind
        // walks on until such a constant sits where it declares an input.
        int walked = 0;
        const bool declares = !Declared(kind, 4).empty() || !Declared(kind, 3).empty() || !Declared(kind, 2).empty();
        const auto done = [&] { return walked >= 3 && exercised[kind] >= 1 && (!declares || shown[kind] >= 1); };
        // A kind that declares nothing and reads no constant operand in its
        // first nets is a one-input function: a few nets do.
        for (uint32_t seed = 0; seed < (declares ? 400u : walked > 0 ? 96u : 24u) && !done(); ++seed) {
            const OwnNet net = NetOf(kind, seed, ValuesFromDims::kNever);
            size_t count = 0;
            const std::map<size_t, std::string> operands = ConstantOperands(net, &count);
            const std::vector<size_t> declared = Declared(kind, count);
            declaring[kind] += declared.empty() ? 0 : 1;
            bool differs = false, differs_declared = false;
            for (const auto& operand : operands) {
                PackedNet model, twin;
                std::vector<float> values;
                if (nimbo_test::RewriteOwnFormat(MODEL_TYPE_KRN, net.description, net.model, nullptr, &model) !=
                        KRN_OK ||
                    nimbo_test::ThawConstant(MODEL_TYPE_KRN, net.description, net.model, operand.second, &twin,
                                             &values) != KRN_OK) {
                    continue;
                }
                NcnnInstance with_constant, with_input;
                const DeviceRun expected = RunOn(model, DEVICE_NAIVE, net.inputs, &with_constant);
                if (expected.status != KRN_OK) continue;
                nimbo_test::NamedValues fed = net.inputs;
                fed[operand.second] = values;
                const DeviceRun run = RunOn(twin, DEVICE_NAIVE, fed, &with_input);
                const bool is_declared =
                    std::find(declared.begin(), declared.end(), operand.first) != declared.end();
                if ((exercised[kind] < 1 || (is_declared && shown[kind] < 1)) &&
                    ConstantDiffersFromTheRecord(kind, net, operand.first, count, expected)) {
                    differs = true;
                    differs_declared = differs_declared || is_declared;
                }
                if (!with_input.instance) continue;
                SCOPED_TRACE(kind + ", input " + std::to_string(operand.first) + " (" + operand.second +
                             ") fed in:\n" + net.summary);
                ASSERT_EQ(run.status, KRN_OK) << run.status.description();
                EXPECT_EQ(nimbo_test::DescribeDisagreement(expected, run, DEVICE_NAIVE, PRECISION_HIGH), "")
                    << (is_declared ? "declared, yet made" : "not declared as a record value input");
            }
            walked += operands.empty() ? 0 : 1;
            exercised[kind] += differs ? 1 : 0;
            shown[kind] += differs_declared ? 1 : 0;
        }
    }
    for (const auto& kind : declaring) {
        if (kind.second > 0) {
            EXPECT_GT(shown[kind.first], 0) << kind.first
                                                << " declares record value inputs, and no generated net computed "
                                                   "with a constant there that differs from the record's value";
        }
    }
}

// For every kind that declares record value inputs, nets where one of them
// is a model constant: the same values held in each other type are read by
// value (the model computes what its twin, holding the converted values in
// the constant's own type, computes) or refused when the instance is made,
// naming the layer and the blob; on every device, which gives what the CPU
// device gives or refuses when the instance is made, naming the layer. A
// constant of another type was read as that type's bits, or ignored.
TEST(RecordValueWalkTest, AConstantOfAnotherTypeIsReadByValueOrRefused) {
    const DataType types[] = {DATA_TYPE_FLOAT, DATA_TYPE_HALF,  DATA_TYPE_BFP16,
                              DATA_TYPE_INT8,  DATA_TYPE_INT32, DATA_TYPE_INT64};
    const DeviceType others[] = {DEVICE_ARM, DEVICE_METAL};
    std::map<std::string, int> walked;
    for (const std::string& kind : nimbo_test::OwnNetKinds()) {
        if (Declared(kind, 4).empty() && Declared(kind, 3).empty() && Declared(kind, 2).empty()) continue;
        walked[kind] = 0;
        for (uint32_t seed = 0; seed < 400 && walked[kind] < 2; ++seed) {
            const OwnNet net = NetOf(kind, seed, ValuesFromDims::kNever);
            size_t count = 0;
            const std::map<size_t, std::string> operands = ConstantOperands(net, &count);
            const std::vector<size_t> declared = Declared(kind, count);
            bool computed = false;
            PackedNet model;
            NcnnInstance original;
            if (operands.empty() ||
                nimbo_test::RewriteOwnFormat(MODEL_TYPE_KRN, net.description, net.model, nullptr, &model) != KRN_OK ||
                RunOn(model, DEVICE_NAIVE, net.inputs, &original).status != KRN_OK) {
                continue;
            }
            for (const auto& operand : operands) {
                if (std::find(declared.begin(), declared.end(), operand.first) == declared.end()) continue;
                for (DataType type : types) {
                    PackedNet retyped, twin;
                    if (nimbo_test::RetypeConstant(MODEL_TYPE_KRN, net.description, net.model, operand.second, type,
                                                   &retyped, &twin) != KRN_OK) {
                        continue;
                    }
                    SCOPED_TRACE(kind + ", input " + std::to_string(operand.first) + " (" + operand.second +
                                 ") held as " + DataTypeText(type) + ":\n" + net.summary);
                    NcnnInstance made, made_twin;
                    const DeviceRun run = RunOn(retyped, DEVICE_NAIVE, net.inputs, &made);
                    if (!made.instance) {
                        EXPECT_NE(run.status.message().find("l0"), std::string::npos) << run.status.description();
                        EXPECT_NE(run.status.message().find(operand.second), std::string::npos)
                            << run.status.description();
                        continue;
                    }
                    ASSERT_EQ(run.status, KRN_OK) << run.status.description();
                    const DeviceRun expected = RunOn(twin, DEVICE_NAIVE, net.inputs, &made_twin);
                    ASSERT_EQ(expected.status, KRN_OK) << "made, where its twin is not: " << expected.status.description();
                    EXPECT_EQ(nimbo_test::DescribeDisagreement(expected, run, DEVICE_NAIVE, PRECISION_HIGH), "");
                    computed = true;
                    for (DeviceType device : others) {
                        NcnnInstance on_device, original_on_device;
                        // A device that refuses the net as it is refuses it for another cause.
                        if (RunOn(model, device, net.inputs, &original_on_device).status != KRN_OK) continue;
                        const DeviceRun other = RunOn(retyped, device, net.inputs, &on_device);
                        if (!on_device.instance) {
                            EXPECT_NE(other.status.message().find("l0"), std::string::npos)
                                << "device " << device << ": " << other.status.description();
                            continue;
                        }
                        ASSERT_EQ(other.status, KRN_OK) << "device " << device << ": " << other.status.description();
                        EXPECT_EQ(nimbo_test::DescribeDisagreement(run, other, device, PRECISION_HIGH), "")
                            << "device " << device;
                    }
                }
            }
            walked[kind] += computed ? 1 : 0;
        }
    }
    for (const auto& kind : walked) {
        EXPECT_GT(kind.second, 0) << kind.first << ": no net with a constant of another type where it declares a "
                                                   "record value input was made";
    }
}

// For every kind that declares record value inputs, nets where one is folded
// from the dims of the input "data" (the generator's chain, equal to the
// constant it replaces at the model's dims): on each device an instance is
// reshaped to dims where an axis those values follow is one smaller, and
// gives what a fresh instance of those dims gives on that device; reshaped
// back, it gives its first outputs. The CPU device kept the first dims'
// exponent or bounds.
TEST(RecordValueWalkTest, ValuesFromTheDimsFollowEveryReshape) {
    const DeviceType devices[] = {DEVICE_NAIVE, DEVICE_ARM, DEVICE_METAL};
    std::map<std::string, int> declaring, reshaped;
    for (const std::string& kind : nimbo_test::OwnNetKinds()) {
        if (Declared(kind, 4).empty() && Declared(kind, 3).empty() && Declared(kind, 2).empty()) continue;
        declaring[kind] = 1;
        for (uint32_t seed = 0; seed < 120 && reshaped[kind] < 2; ++seed) {
            const OwnNet net = NetOf(kind, seed, ValuesFromDims::kAlways);
            if (net.value_axes.empty()) continue;
            const PackedNet model{net.description, net.model};
            bool computed = false;
            for (int axis : net.value_axes) {
                InputShapesMap smaller = net.shapes;
                DimsVector& dims = smaller["data"];
                if (dims[static_cast<size_t>(axis)] < 2) continue;
                --dims[static_cast<size_t>(axis)];
                for (DeviceType device : devices) {
                    SCOPED_TRACE(kind + " on device " + std::to_string(device) + ", axis " + std::to_string(axis) +
                                 " one smaller:\n" + net.summary);
                    NcnnInstance made, fresh;
                    const DeviceRun first = RunOn(model, device, net.inputs, &made);
                    if (first.status != KRN_OK) continue;
                    if (made.instance->Reshape(smaller) != KRN_OK) continue;
                    const DeviceRun expected = RunOn(model, device, net.inputs, &fresh, smaller);
                    const DeviceRun run = nimbo_test::ForwardEveryOutput(*made.instance, net.inputs);
                    ASSERT_TRUE(fresh.instance) << "reshaped, where a fresh instance is refused: "
                                                << fresh.status.description();
                    if (expected.status != KRN_OK) continue;
                    EXPECT_EQ(nimbo_test::DescribeDisagreement(expected, run, device, PRECISION_HIGH), "");
                    ASSERT_EQ(made.instance->Reshape(net.shapes), KRN_OK);
                    const DeviceRun back = nimbo_test::ForwardEveryOutput(*made.instance, net.inputs);
                    EXPECT_EQ(nimbo_test::DescribeDisagreement(first, back, device, PRECISION_HIGH), "");
                    computed = computed || device == DEVICE_NAIVE;
                }
            }
            reshaped[kind] += computed ? 1 : 0;
        }
    }
    for (const auto& kind : declaring) {
        EXPECT_GT(reshaped[kind.first], 0) << kind.first << ": no generated net with values from the dims computed";
    }
}

}  // namespace
}  // namespace krni
