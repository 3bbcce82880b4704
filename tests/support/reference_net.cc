/*
 * Runs a network layer by layer through a table of rules keyed by layer kind, then holds a
 * device's outputs to the result. Blobs pass between layers by name, each rounded to its stored
 * type once written. A layer that reads an open element is not run, and its outputs carry the
 * reason onward until a later layer overwrites them. The comparison replaces device values that a
 * spread or a Cast's turn excuses with the reference's own, so a check at zero tolerance decides
 * the rest. Draws and bounds are then checked on the device's unaltered values.
 */
#include "support/reference_net.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "krn/core/krn.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/interpreter/net_resource.h"
#include "krn/interpreter/net_structure.h"
#include "support/reference_rules.h"

namespace nimbo_test {

// The reference computes in double and rounds each layer's float outputs to
// float; how far a device computing in float departs from it is each
// element's spread (RefTensor::spread), carried from the elements it reads.
// This tolerance serves what a spread does not measure, each relative to
// max(1, one value's own magnitude): the ends of a bound's ranges, a Cast's
// turn and an LRN base at its pole.
const float kReferenceTolerance = 1e-4f;

// The table is filled once, on the first call, and stays alive until the program ends, so callers
// may keep the reference. A kind absent from it makes ReferenceForward answer kUncovered.
const RuleTable& ReferenceRules() {
    static const RuleTable table = [] {
        RuleTable rules;
        AddElementwiseRules(&rules);
        AddShapeRules(&rules);
        AddChannelRules(&rules);
        AddIndexRules(&rules);
        AddReduceRules(&rules);
        AddNormRules(&rules);
        AddMatrixRules(&rules);
        AddPoolRules(&rules);
        return rules;
    }();
    return table;
}

std::set<krni::LayerType> ReferenceCoveredKinds() {
    std::set<krni::LayerType> kinds;
    for (const auto& rule : ReferenceRules()) kinds.insert(rule.first);
    return kinds;
}

namespace {

// Ends a run early: outputs, unjudged and cast_inputs stay empty, so values computed before the
// stop are not reported.
ReferenceRun RunOf(ReferenceOutcome outcome, const std::string& why) {
    ReferenceRun run;
    run.outcome = outcome;
    run.why = why;
    return run;
}

// Why the kind is not covered: its line in the list, else that it has no rule.
std::string UncoveredReason(const krni::LayerInfo& layer) {
    const std::string text = krni::OwnFormatTypeText(layer.type);
    for (const UncoveredKind& kind : ReferenceUncoveredKinds()) {
        if (text == kind.type) return kind.reason;
    }
    return "no rule for the kind";
}

// Empty when each draw of `want` holds in `got`: its elements hold values
// among its own, no two the same. Otherwise the first element that breaks it.
std::string DrawBroken(const RefTensor& want, const std::vector<float>& got) {
    for (const RefTensor::Draw& draw : want.draws) {
        // Starts afresh for each draw, so two draws may hold the same value while one draw may not
        // hold it twice.
        std::map<float, size_t> taken;
        for (size_t k : draw.elements) {
            if (k >= got.size()) continue;
            std::string among;
            bool found = false;
            for (double v : draw.values) {
                char number[32];
                std::snprintf(number, sizeof(number), "%s%.9g", among.empty() ? "" : ", ", v);
                among += number;
                // The rule's double is narrowed first, because the device's value is a float: 0.1
                // as a double would not equal 0.1f. A NaN equals nothing, so it fails here and is
                // never used as a map key, where it would break the ordering.
                found = found || static_cast<float>(v) == got[k];
            }
            char text[96];
            std::snprintf(text, sizeof(text), "element %zu: %.9g ", k, static_cast<double>(got[k]));
            if (!found) return text + std::string("where the rule gives one of ") + among;
            // emplace keeps the first holder of a value. With elements 0 and 1, values 2 and 5,
            // and a device holding 5 and 5, element 0 takes the 5 and element 1 is reported as
            // holding the same as element 0.
            const auto other = taken.emplace(got[k], k);
            if (!other.second) {
                return text + std::string("as element ") + std::to_string(other.first->second) +
                       " holds, where the rule gives each of " + among + " once";
            }
        }
    }
    return std::string();
}

// Empty when each bound of `want` holds in `got`: its element lies in one of
// its ranges (modulo its modulus), or is a NaN it allows. Otherwise the
// first element that breaks it.
std::string BoundBroken(const RefTensor& want, const std::vector<float>& got) {
    for (const RefTensor::Bound& bound : want.bounds) {
        if (bound.element >= got.size()) continue;
        const double v = got[bound.element];
        // A NaN fails every range comparison below, so only the bound's own flag can let it hold.
        bool held = std::isnan(v) && bound.nan;
        std::string among;
        for (const auto& range : bound.ranges) {
            // An inexact range is widened at both ends in proportion to each end, with a floor of
            // 1: [0, 10] is held as [-0.0001, 10.001].
            const double margin = bound.exact ? 0.0 : kReferenceTolerance;
            const double low = range.first - margin * std::max(1.0, std::fabs(range.first));
            const double high = range.second + margin * std::max(1.0, std::fabs(range.second));
            double at = v;
            if (bound.modulus > 0 && std::isfinite(v)) {
                // Moves the value by whole moduli into the span that starts at low. The inner fmod
                // keeps the sign of its dividend, so the modulus is added and fmod taken again to
                // get a remainder of 0 or more. For an exact range [-3, 4] modulo 256, 254 gives
                // 257, then 1, so it lands on -2 and holds; -5 gives -2, then 254, so it lands on
                // 251 and does not.
                at = low + std::fmod(std::fmod(v - low, bound.modulus) + bound.modulus, bound.modulus);
            }
            // Infinities are compared with the unwidened ends, since widening can turn an infinite
            // end into NaN (infinity less infinity, or a zero margin times infinity), which no
            // comparison satisfies.
            held = held || (at >= low && at <= high) || (std::isinf(v) && (v == range.first || v == range.second));
            char text[64];
            std::snprintf(text, sizeof(text), "%s[%.9g, %.9g]", among.empty() ? "" : ", ", range.first, range.second);
            among += text;
        }
        if (held) continue;
        char text[96];
        std::snprintf(text, sizeof(text), "element %zu: %.9g where the rule gives a value in ", bound.element, v);
        return text + among + (bound.modulus > 0 ? " modulo " + std::to_string(static_cast<int>(bound.modulus)) : "") +
               (bound.nan ? " or NaN" : "");
    }
    return std::string();
}

}  // namespace

// Stops at the first layer that cannot be computed and returns its outcome for the whole model.
// Only open elements are handled per output, through unsaid.
ReferenceRun ReferenceForward(const krni::NetStructure& structure, const krni::NetResource& resource,
                              const RefTensors& inputs) {
    const RuleTable& rules = ReferenceRules();
    RefTensors blobs;
    // Names of blobs whose current value is a model constant, so a rule can tell them from
    // computed ones. A name leaves the set when a layer writes it.
    std::set<std::string> constants;
    // Blobs a layer reading an open element leads to, each with why: the
    // reference says nothing of them, nor of any layer that reads one.
    std::map<std::string, std::string> unsaid;
    for (const auto& input : structure.input_shapes) {
        const auto given = inputs.find(input.first);
        if (given == inputs.end()) {
            return RunOf(ReferenceOutcome::kUncovered, "network input " + input.first + " has no values");
        }
        blobs[input.first] = given->second;
    }
    for (const auto& layer : structure.layers) {
        if (!layer) continue;
        const std::string name = "layer " + layer->name + " (" + layer->type_str + ")";
        const auto rule = rules.find(layer->type);
        if (rule == rules.end()) {
            return RunOf(ReferenceOutcome::kUncovered, name + ": " + UncoveredReason(*layer));
        }
        RuleCall call;
        call.layer = layer.get();
        const auto record = resource.layer_resources.find(layer->name);
        // Borrowed from the resource, which must outlive the call. It is null for a layer with no
        // record, and the rule has to cope with that.
        call.resource = record != resource.layer_resources.end() ? record->second.get() : nullptr;
        call.outputs = layer->outputs.size();
        std::string unread;
        for (const std::string& blob : layer->inputs) {
            // Looked up before blobs: an unsaid name has been erased there, and would otherwise be
            // taken for a constant or for a blob nobody wrote.
            const auto said = unsaid.find(blob);
            if (said != unsaid.end()) {
                unread = said->second;
                break;
            }
            auto found = blobs.find(blob);
            // A value already fed or written wins over a constant of the same name. A constant is
            // converted at its first read and kept in blobs for later readers.
            if (found == blobs.end()) {
                const auto constant = resource.constants.find(blob);
                RefTensor tensor;
                if (constant == resource.constants.end() || !constant->second) {
                    return RunOf(ReferenceOutcome::kUncovered, name + " reads blob " + blob + ", which nothing before it writes");
                }
                if (!TensorOf(*constant->second, &tensor)) {
                    return RunOf(ReferenceOutcome::kUncovered, name + " reads constant " + blob + " of a type or dims not covered");
                }
                constants.insert(blob);
                found = blobs.emplace(blob, tensor).first;
            }
            const std::vector<bool>& open = found->second.open;
            // One open element is enough to leave the whole layer uncomputed, even if a draw or
            // bound limits its values.
            if (std::find(open.begin(), open.end(), true) != open.end()) {
                unread = name + " reads elements of " + blob + " its rule leaves open";
                break;
            }
            call.inputs.push_back(found->second);
            call.constant.push_back(constants.count(blob) > 0);
        }
        // The outputs inherit the reason unchanged, so a report names the first layer that met an
        // open element and not the last one on the path. Older values under those names are
        // dropped so that nothing reads them as current.
        if (!unread.empty()) {
            for (const std::string& output : layer->outputs) {
                blobs.erase(output);
                constants.erase(output);
                unsaid[output] = unread;
            }
            continue;
        }
        RuleResult result = rule->second(call);
        if (result.outcome != ReferenceOutcome::kComputed) {
            return RunOf(result.outcome, name + ": " + result.why);
        }
        // Guards the indexing below. A rule may give more outputs than the layer names, and the
        // extra ones are ignored.
        if (result.outputs.size() < layer->outputs.size()) {
            return RunOf(ReferenceOutcome::kUncovered, name + ": the rule gives fewer outputs than the layer names");
        }
        for (size_t i = 0; i < layer->outputs.size(); ++i) {
            RefTensor& output = result.outputs[i];
            // Rounding comes before the blob is stored, so the next layer reads what the output's
            // type can hold and not the full double.
            for (double& v : output.values) v = Stored(output.type, v);
            SpreadByDefault(layer->type, call.inputs, &output);
            // The name may have been a constant or unsaid before. Clearing both makes it an
            // ordinary computed blob, which matters where blob names are reused.
            constants.erase(layer->outputs[i]);
            unsaid.erase(layer->outputs[i]);
            blobs[layer->outputs[i]] = std::move(output);
        }
    }
    ReferenceRun run;
    for (const std::string& output : structure.outputs) {
        const auto said = unsaid.find(output);
        if (said != unsaid.end()) {
            run.unjudged[output] = said->second;
            continue;
        }
        const auto found = blobs.find(output);
        if (found == blobs.end()) {
            return RunOf(ReferenceOutcome::kUncovered, "output " + output + " is written by no layer");
        }
        run.outputs[output] = found->second;
    }
    // With nothing judged, a computed outcome would look like agreement, so the run becomes
    // kUncovered with the reason of the first unjudged output in name order.
    if (run.outputs.empty() && !run.unjudged.empty()) {
        return RunOf(ReferenceOutcome::kUncovered, "no output judged: " + run.unjudged.begin()->second);
    }
    // Keeps the float input beside each judged Cast output, because DescribeReferenceDisagreement
    // sees only the run and not the network's blobs.
    for (const auto& layer : structure.layers) {
        if (!layer || layer->type != krni::LAYER_CAST || layer->inputs.empty() || layer->outputs.empty() ||
            !run.outputs.count(layer->outputs[0])) {
            continue;
        }
        const auto input = blobs.find(layer->inputs[0]);
        if (input != blobs.end() && input->second.type == krni::DATA_TYPE_FLOAT) {
            run.cast_inputs[layer->outputs[0]] = input->second;
        }
    }
    return run;
}

RefTensors ReferenceInputs(const krni::NetStructure& structure, const krni::InputShapesMap& shapes,
                           const NamedValues& values) {
    RefTensors inputs;
    for (const auto& input : structure.input_shapes) {
        RefTensor tensor;
        const auto shape = shapes.find(input.first);
        tensor.dims = shape != shapes.end() ? shape->second : input.second;
        // A half or bfloat16 input holds floats on the CPU device, as every
        // blob of float values does at its precision, filled by value.
        const auto type = structure.input_data_types.find(input.first);
        tensor.type = type != structure.input_data_types.end() ? type->second : krni::DATA_TYPE_FLOAT;
        if (tensor.type == krni::DATA_TYPE_HALF || tensor.type == krni::DATA_TYPE_BFP16) {
            tensor.type = krni::DATA_TYPE_FLOAT;
        }
        // A negative count is raised to 0 before the cast, which would otherwise turn it into a
        // huge size.
        const size_t count = static_cast<size_t>(std::max<int64_t>(CountOf(tensor.dims), 0));
        const auto given = values.find(input.first);
        std::vector<float> fed = given != values.end() ? given->second : DeterministicInput(input.first, count);
        fed.resize(count);
        for (float v : fed) {
            if (tensor.type == krni::DATA_TYPE_INT32) {
                tensor.values.push_back(Int32Of(v));
            } else if (tensor.type == krni::DATA_TYPE_INT8 || tensor.type == krni::DATA_TYPE_INT64) {
                tensor.values.push_back(Saturated(tensor.type, v));
            } else {
                tensor.values.push_back(v);
            }
        }
        inputs[input.first] = tensor;
    }
    return inputs;
}

ReferenceRun ReferenceForward(krni::ModelType type, const std::string& description, const std::string& weights,
                              const krni::InputShapesMap& shapes, const NamedValues& values) {
    krni::KRN read;
    krni::ModelConfig config;
    config.model_type = type;
    config.params = {description, weights};
    const krni::Status status = read.Init(config);
    if (status != krni::KRN_OK) return RunOf(ReferenceOutcome::kUncovered, "unread: " + status.description());
    // Both the structure and the resource are reached through the local reader, so it must live
    // until the forward run returns. The result holds its own copies.
    const krni::NetStructure& structure = *read.GetNetStructure();
    return ReferenceForward(structure, *read.GetNetResource(), ReferenceInputs(structure, shapes, values));
}

std::string DescribeReferenceDisagreement(const ReferenceRun& expected, const DeviceRun& actual) {
    // An empty answer here means there was nothing to compare, not that the device agreed. Callers
    // that need the difference must look at the outcome.
    if (expected.outcome != ReferenceOutcome::kComputed) return std::string();
    if (actual.status != krni::KRN_OK) return "the run failed: " + actual.status.description();
    for (const auto& output : expected.outputs) {
        // Goes by the reference's names, so a further output of the device, or one listed in
        // unjudged, is not looked at.
        const auto values = actual.outputs.find(output.first);
        const auto dims = actual.dims.find(output.first);
        if (values == actual.outputs.end() || dims == actual.dims.end()) {
            return "output " + output.first + " is missing";
        }
        const RefTensor& want = output.second;
        if (dims->second != want.dims) {
            return "output " + output.first + " has dims " + DimsText(dims->second) + ", the rule gives " +
                   DimsText(want.dims);
        }
        std::vector<float> floats;
        for (double v : want.values) floats.push_back(static_cast<float>(v));
        const bool exact = want.type == krni::DATA_TYPE_INT32 || want.type == krni::DATA_TYPE_INT8;
        // A working copy: excused elements are overwritten in it, while the device's own values
        // stay intact for the draws, the bounds and the report.
        std::vector<float> got = values->second;
        const auto cast = expected.cast_inputs.find(output.first);
        // The sizes must match before the three arrays are indexed together. A wrong count is left
        // for the comparison below to report.
        if (exact && cast != expected.cast_inputs.end() && cast->second.values.size() == got.size() &&
            got.size() == floats.size()) {
            for (size_t k = 0; k < got.size(); ++k) {
                if (CastMayFlip(cast->second.values[k], floats[k], got[k], kReferenceTolerance)) {
                    got[k] = floats[k];
                }
            }
        }
        // A float element within its spread of the rule's value holds: a
        // rounding of its operands carried through the kinds put it there.
        for (size_t k = 0; !exact && k < want.spread.size() && k < got.size() && k < floats.size(); ++k) {
            const double off = std::fabs(static_cast<double>(got[k]) - want.values[k]);
            // With a value of 2 and a spread of 0.001, 2.0005 is accepted and 2.002 is not. An
            // infinite spread around a finite value accepts anything, and the second test is
            // needed for a NaN, whose distance is itself NaN and fails the first.
            if (off <= want.spread[k] || (std::isinf(want.spread[k]) && std::isfinite(want.values[k]))) {
                got[k] = floats[k];
            }
        }
        // An open element is set aside.
        for (size_t k = 0; k < want.open.size() && k < floats.size(); ++k) {
            if (!want.open[k]) continue;
            // Zero on both sides makes the element agree whatever the device held, NaN included.
            floats[k] = 0.0f;
            if (k < got.size()) got[k] = 0.0f;
        }
        // Every other element is the rule's value: no margin taken from the
        // output's other elements excuses one.
        const int64_t at = FirstDisagreement(floats, got, 0.0f);
        if (at < 0) {
            // Uses the device's original values, since the open elements were zeroed in the copy.
            // This runs only once all the other elements agree.
            std::string broken = DrawBroken(want, values->second);
            if (broken.empty()) broken = BoundBroken(want, values->second);
            if (broken.empty()) continue;
            return "output " + output.first + DimsText(want.dims) + " " + broken;
        }
        std::string text = "output " + output.first + DimsText(want.dims) + " element " + std::to_string(at) + ": ";
        // An index past either end means the counts differ, so there is no pair of values to
        // print.
        if (static_cast<size_t>(at) >= values->second.size() || static_cast<size_t>(at) >= floats.size()) {
            return text + "it holds " + std::to_string(values->second.size()) + " values, the rule gives " +
                   std::to_string(floats.size());
        }
        char numbers[96];
        std::snprintf(numbers, sizeof(numbers), "%.9g where the rule gives %.9g", values->second[static_cast<size_t>(at)],
                      static_cast<double>(floats[static_cast<size_t>(at)]));
        return text + numbers;
    }
    return std::string();
}

}  // namespace nimbo_test
