/*
 * Checks single layers against results worked out by hand, first on the reference rules and then
 * on a device. ModelOf turns a HandLayer into description text, serialized weights and named input
 * values, and both sides run from that one result, so a disagreement cannot come from different
 * inputs. The names it generates must match what ExpectHandOutputs looks up, as out0 does.
 * HandRunFault only returns text, empty when the runs agree, and ExpectHandOutcome turns that text
 * into a test failure.
 */
#include "support/reference_hand_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "krn/core/instance.h"
#include "support/own_model.h"

namespace nimbo_test {

// The values stay float and only the type tag says int32, so whole numbers beyond 2^24 may lose
// exactness.
HandInput Ints(const krni::DimsVector& dims, const std::vector<float>& values) {
    return {dims, values, krni::DATA_TYPE_INT32};
}

namespace {

// The one-layer own-format model of the layer and its input values.
struct HandModel {
    std::string description, weights;
    NamedValues values;
};

HandModel ModelOf(const HandLayer& layer) {
    HandModel made;
    std::string input_line, names;
    NamedValues& values = made.values;
    for (size_t i = 0; i < layer.inputs.size(); ++i) {
        const std::string name = "in" + std::to_string(i);
        const HandInput& input = layer.inputs[i];
        // Inputs share one line, split by " : ", each as name, rank, extents, type: dims {2, 3}
        // then {4} give "in0 2 2 3 T : in1 1 4 T", T being the type's number.
        input_line += (i ? " : " : "") + name + " " + std::to_string(input.dims.size());
        for (int d : input.dims) input_line += " " + std::to_string(d);
        input_line += " " + std::to_string(static_cast<int>(input.type));
        names += " " + name;
        values[name] = input.values;
    }
    std::map<std::string, krni::RawBuffer> constants;
    for (size_t i = 0; i < layer.constants.size(); ++i) {
        const std::string name = "c" + std::to_string(i);
        const HandInput& constant = layer.constants[i];
        constants[name] = BufferOf(constant.type, constant.values, constant.dims);
        // Appended after the network inputs, so the layer reads its constants last.
        names += " " + name;
    }
    std::string outputs;
    // A layer that asks for 0 outputs still names out0; substr(1) below would throw on an empty
    // list.
    const size_t count = std::max<size_t>(layer.outputs, 1);
    for (size_t i = 0; i < count; ++i) outputs += " out" + std::to_string(i);
    // Constants count as layer inputs here, but not in the network's input count below: in0 and c0
    // give "l0 2 1 in0 c0 out0".
    const size_t layer_inputs = layer.inputs.size() + layer.constants.size();
    const std::string line = layer.kind + " l0 " + std::to_string(layer_inputs) + " " + std::to_string(count) + names +
                             outputs + " " + layer.fields;
    made.description = OwnDescription(
        "1 " + std::to_string(layer.inputs.size()) + " " + std::to_string(count) + " 4206624772", input_line,
        outputs.substr(1), {line});
    // The count passed here must agree with whether the callback writes a layer record.
    made.weights = OwnModel(layer.record ? 1 : 0, [&layer, &constants](krni::Serializer& s) {
        if (layer.record) {
            PutLayerHeader(s, layer.kind, "l0");
            layer.record(s);
        }
        if (!constants.empty()) PutConstants(s, constants);
    });
    return made;
}

}  // namespace

ReferenceRun RunHandLayer(const HandLayer& layer) {
    const HandModel model = ModelOf(layer);
    return ReferenceForward(krni::MODEL_TYPE_KRN, model.description, model.weights, {}, model.values);
}

void ExpectHandOutputs(const ReferenceRun& run, const std::vector<krni::DimsVector>& dims,
                       const std::vector<std::vector<double>>& values) {
    // A fatal assertion leaves only this function, so ExpectHandOutcome still goes on to the
    // device.
    ASSERT_EQ(run.outcome, ReferenceOutcome::kComputed) << run.why;
    for (size_t o = 0; o < dims.size() && o < values.size(); ++o) {
        const auto found = run.outputs.find("out" + std::to_string(o));
        ASSERT_NE(found, run.outputs.end()) << "output " << o;
        const RefTensor& out = found->second;
        EXPECT_EQ(out.dims, dims[o]) << "output " << o;
        // Fatal because the loop below indexes both lists by the same i.
        ASSERT_EQ(out.values.size(), values[o].size()) << "output " << o;
        for (size_t i = 0; i < out.values.size(); ++i) {
            const double want = values[o][i];
            if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(out.values[i])) << "output " << o << " element " << i << ": " << out.values[i];
            } else if (std::isinf(want)) {
                // Compared exactly, since the relative tolerance below would itself be infinite.
                EXPECT_EQ(out.values[i], want) << "output " << o << " element " << i;
            } else {
                // The tolerance is 1e-6 for 0.5 and 0.002 for 2000.
                EXPECT_NEAR(out.values[i], want, 1e-6 * std::max(1.0, std::fabs(want)))
                    << "output " << o << " element " << i;
            }
        }
    }
}

void ExpectHandOutcome(const HandLayer& layer, bool no_value, const std::vector<krni::DimsVector>& dims,
                       const std::vector<std::vector<double>>& values, krni::DeviceType device) {
    const HandModel model = ModelOf(layer);
    const ReferenceRun run = ReferenceForward(krni::MODEL_TYPE_KRN, model.description, model.weights, {}, model.values);
    if (no_value) {
        EXPECT_EQ(run.outcome, ReferenceOutcome::kNoValue) << run.why;
    } else {
        ExpectHandOutputs(run, dims, values);
    }
    // The CPU device is held to the row too: a case worked out by hand is
    // one the generated nets may never draw (an adaptive window whose end
    // rounds up).
    if (run.outcome == ReferenceOutcome::kUncovered) return;
    const NcnnInstance made = CreateModelInstance(krni::MODEL_TYPE_KRN, model.description, model.weights,
                                                  device, krni::PRECISION_HIGH);
    // A device that does not make the model is no failure; the row then tests the reference alone.
    if (!made.instance) return;
    const std::string fault = HandRunFault(run, ForwardEveryOutput(*made.instance, model.values));
    if (!fault.empty()) ADD_FAILURE() << fault;
}

std::string HandRunFault(const ReferenceRun& run, const DeviceRun& cpu) {
    if (run.outcome == ReferenceOutcome::kUncovered) return std::string();
    if (run.outcome == ReferenceOutcome::kNoValue) {
        // Success is the fault here: with no value to give, the device is expected to fail.
        return cpu.status == krni::KRN_OK ? "the CPU device computes where the rule gives no value: " + run.why
                                          : std::string();
    }
    // A made instance forwards where the rule gives a value: a failure there
    // is a fault as a wrong value is.
    if (cpu.status != krni::KRN_OK) return "the CPU device makes the model, then fails: " + cpu.status.description();
    const std::string departs = DescribeReferenceDisagreement(run, cpu);
    return departs.empty() ? std::string() : "the CPU device departs from the rule: " + departs;
}

}  // namespace nimbo_test
