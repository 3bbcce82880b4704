#ifndef NIMBO_TESTS_SUPPORT_REFERENCE_NET_H_
#define NIMBO_TESTS_SUPPORT_REFERENCE_NET_H_

#include <map>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "krn/core/common.h"
#include "krn/core/layer_type.h"
#include "support/ncnn_net.h"

namespace krni {
struct NetStructure;
struct NetResource;
}  // namespace krni

// An independent reference of the layer kinds' rules: each kind's rule
// written again as plain loops in double over the values of a read model,
// sharing nothing with the engine's layers, accelerations or kernels (the
// model reader alone is shared). A device's outputs that every device
// computes the same wrong way are seen only against it.
// Free of GoogleTest: the fuzz judge and its sweep hold models to it too.
namespace nimbo_test {

// A tensor of the reference: its dims, the data type it stands for, and its
// values in row-major order (last dim fastest), in double. A float tensor
// holds values a float holds (each layer's outputs are rounded to float, as
// every device stores them between layers); an int32 or int8 tensor holds
// whole numbers of its range.
struct RefTensor {
    krni::DimsVector dims;
    krni::DataType type = krni::DATA_TYPE_FLOAT;
    std::vector<double> values;
    // The elements whose value the kind's rule leaves open (a position among
    // equal values, a value whose base lies within rounding of a pole, a
    // power of an infinite base): a flag per value, or empty for none. They
    // are not judged but by the draws below, and the reference says nothing
    // of a layer that reads one, nor of the outputs that layer leads to.
    std::vector<bool> open;
    // Open elements whose values the rule still bounds: each element of a
    // draw holds one of its values, no two the same (the positions of equal
    // values TopK keeps from one slice: each is one of the slice's positions
    // holding that value). Held exactly.
    struct Draw {
        std::vector<size_t> elements;
        std::vector<double> values;
    };
    std::vector<Draw> draws;
    // Open elements whose values the rule still bounds to the values a
    // rounding of their inputs allows (a Sign of an input computed within
    // rounding of 0 is -1, 0 or 1; an int8 Cast of a float whose low bits
    // rounding decides, any value of those bits): each lies in one of the
    // ranges (ends held within kReferenceTolerance x max(1, |end|), or
    // exactly where `exact` says so: a Cast's whole numbers), offset by a
    // whole multiple of `modulus` where it is not 0, or is NaN where `nan`
    // says so.
    struct Bound {
        size_t element = 0;
        std::vector<std::pair<double, double>> ranges;
        double modulus = 0.0;
        bool nan = false;
        bool exact = false;
    };
    std::vector<Bound> bounds;
    // How far a correctly rounded float computation of the model may hold
    // each float element from its value: the rounding of the operands that
    // led to it, carried through each kind (RoundingOf). Empty where the
    // values are exact, as a fed input and a stored constant are.
    std::vector<double> spread;
};

typedef std::map<std::string, RefTensor> RefTensors;

// What the reference says of a model at given inputs.
enum class ReferenceOutcome {
    // Every output computed.
    kComputed,
    // The model holds a layer of a kind, or a record, the reference does not
    // cover: it says nothing of the model, which is not held to it.
    kUncovered,
    // A layer's rule gives no value for these inputs (indices outside the
    // data, an axis outside the dims, a negative count, shapes that do not
    // broadcast): a device may refuse the model or the values, and one that
    // computes outputs there breaks the rule.
    kNoValue,
};

struct ReferenceRun {
    ReferenceOutcome outcome = ReferenceOutcome::kComputed;
    // For kUncovered and kNoValue: the layer, its kind and why, for a report.
    std::string why;
    // Every output of the model the reference judges, by blob name
    // (kComputed only).
    RefTensors outputs;
    // The outputs it does not judge, neither their dims nor their values, by
    // blob name, each with why: a layer on their way from the inputs reads an
    // element a rule leaves open. A model none of whose outputs is judged is
    // kUncovered.
    std::map<std::string, std::string> unjudged;
    // The float input of each Cast layer that writes an output, by the
    // output's name: where a device computes that input a rounding apart, a
    // whole-number output may be a neighbour (CastMayFlip).
    RefTensors cast_inputs;
};

// The model's outputs at the inputs: its layers in order, each by its kind's
// rule, with model constants (float, half, int32 or int8 buffers) taken by
// value. `inputs` holds every network input by name.
ReferenceRun ReferenceForward(const krni::NetStructure& structure, const krni::NetResource& resource,
                              const RefTensors& inputs);

// The network inputs that ForwardEveryOutput feeds an instance of the model
// at `shapes` (each input's dims there, else the model's own): the values
// given for a name, else DeterministicInput, cut or padded with zeros to the
// count; int32 inputs by Int32Of, int8 ones truncated and held to their range.
RefTensors ReferenceInputs(const krni::NetStructure& structure, const krni::InputShapesMap& shapes,
                           const NamedValues& values);

// Reads the model (a description and weights of `type`) and runs
// ReferenceForward on ReferenceInputs; a model the reader refuses is
// kUncovered, with the reader's message.
ReferenceRun ReferenceForward(krni::ModelType type, const std::string& description, const std::string& weights,
                              const krni::InputShapesMap& shapes, const NamedValues& values);

// A relative tolerance for what an element's spread does not measure
// (a bound's ends, a Cast's turn), relative to max(1, that value's own
// magnitude); see the .cc.
extern const float kReferenceTolerance;

// Empty when a device's successful run gives the reference's computed
// outputs (those it judges): the same output names and dims, every element
// but the open ones (RefTensor::open) held, and those by their draws;
// int32 and int8 outputs exactly
// (but for a Cast's neighbour where its float input lies within
// kReferenceTolerance x max(1, its magnitude) of the turn, CastMayFlip),
// float ones within the element's own spread and no more (a NaN meeting a
// NaN, an infinity the same infinity), the open ones the rule bounds within
// their bounds. Otherwise what differs, for a report.
std::string DescribeReferenceDisagreement(const ReferenceRun& expected, const DeviceRun& actual);

// The layer kinds the reference has a rule for.
std::set<krni::LayerType> ReferenceCoveredKinds();

// A kind the reference does not cover, by its own-format type text, and why.
struct UncoveredKind {
    const char* type;
    const char* reason;
};
// Every kind of OwnNetKinds that ReferenceCoveredKinds lacks, each once.
const std::vector<UncoveredKind>& ReferenceUncoveredKinds();

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_REFERENCE_NET_H_
