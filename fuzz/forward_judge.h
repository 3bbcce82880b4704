#ifndef NIMBO_FUZZ_FORWARD_JUDGE_H_
#define NIMBO_FUZZ_FORWARD_JUDGE_H_

#include <string>
#include <vector>

#include "krn/core/common.h"
#include "support/ncnn_net.h"
#include "support/own_net_generator.h"

// What the forward fuzzers hold a model to, on the CPU device (0x0), the
// packed device (0x20, also at low precision) and the Metal device (0x1010):
// - a device refuses the model when the instance is made, naming the layer
//   or network input it refuses, or it forwards it
//   and every output can be read: an instance made on any device, the CPU
//   device included, whose forward then fails is a finding, unless the CPU
//   device's forward refuses the input values (indices outside the data);
// - a second forward gives the same values (no value read before it is written);
// - every device gives what the CPU device gives (float within 1e-4, the Metal
//   device's halves within 1e-2, relative to the largest output; an infinity
//   must meet the same infinity; at low precision the same outputs and dims;
//   a whole number a Cast writes may be its neighbour where the Cast's float
//   input lies within that tolerance, relative to max(1, its own magnitude),
//   of the turn between them):
//   at the model's dims, after a reshape to smaller dims (which the CPU device
//   accepts only where a fresh instance of those dims is made, and is then
//   held to it, unless a Reshape layer refuses the fresh one: its record's
//   shape is generalised at the first dims to fit others; not tried beside
//   an int32 input a layer reads as indices, a shape or counts; another
//   device may refuse it past the memory it planned at the model's dims
//   where a blob grows there, or where a fresh instance of it at those dims
//   is refused, and then forwards as before) and after the reshape
//   back; an element of the Metal
//   device past its tolerance is excused only where it lies between the CPU
//   device's output and what that becomes when the float inputs move by a
//   half's rounding, or when every blob is stored as a half between layers
//   (the CPU device computing each layer from halves, as Metal does);
// - where a network input feeds a layer after its first input, the instances
//   made compute with the values fed: forwarded with the model's values and
//   with others (FedValueSets: int32 values in another order or halved,
//   float values moved), each
//   device gives what a fresh CPU instance of the model with that input
//   stored as a model constant of those values gives, or the instance was
//   refused when made (a value read into a layer's record then);
// - the CPU device gives what the kinds' rules compute (the test kit's
//   reference, ReferenceForward, each float element within its own spread)
//   at the model's dims, after the reshape to smaller dims (where a fresh
//   instance is made there) and after the reshape back, for a model whose
//   every layer is of a kind the reference covers; a forward the rule gives
//   no value for (indices outside the data, shapes that do not broadcast)
//   must not compute; an element a rule leaves open is held only as far as
//   the rule bounds it (a tied TopK position to a position of that value in
//   its slice, no two alike), and an output that a layer reading one leads
//   to is not held;
// - where the model gives a range of input dims (Model::least, the model's
//   own dims its largest), each device where a fresh instance at the largest
//   dims is made makes an instance for the range (KRN::CreateInst with both),
//   or refuses it only as RangeRefusalFinding allows; that instance forwards
//   at the largest dims, then is reshaped past them, inside the range, to the
//   least dims (an axis of no element, say) and back (RangeSteps), and gives
//   at each what a fresh CPU instance at those dims gives. A reshape inside
//   the range is refused only as the reshape to smaller dims may be
//   (RefusedReshapeFinding), one past the largest dims may be refused, the
//   reshape back may not; after a refused reshape the instance forwards at
//   its dims as before, and the CPU device accepts only dims a fresh
//   instance of it takes (a Reshape layer's generalised shape aside);
// - optionally, a packer writes what its reader reads back, or refuses naming
//   the layer or input it cannot write.
// Crashes, hangs and sanitizer reports end the process.
namespace krni {
class Instance;
struct NetStructure;
}  // namespace krni

namespace nimbo_fuzz {

struct Model {
    krni::ModelType type = krni::MODEL_TYPE_NCNN;
    std::string description;
    std::string weights;
    // Values of inputs by name; the others get the test kit's deterministic values.
    nimbo_test::NamedValues inputs;
    // Also packs the model with every writer and reads it back.
    bool pack = false;
    // The least dims of a range of input dims to make an instance for too
    // (the range way); an input not named keeps its own dims. None when empty.
    krni::InputShapesMap least;
};

struct Verdict {
    // Empty when the devices keep the rules on the model; otherwise the first
    // rule broken, for a report.
    std::string finding;
    // The CPU device made an instance and forwarded it.
    bool computed = false;
    // Why the CPU device made none, when it did not.
    std::string refusal;
    // The reference of the kinds' rules covered every layer of the model and
    // held the CPU device's outputs to it (those it judges: some output that
    // no layer reading an open element leads to).
    bool held = false;
    // The CPU device made an instance for the model's range of input dims
    // (Model::least) and forwarded it at the largest.
    bool ranged = false;
};

Verdict Judge(const Model& model);

// The inputs' dims of the judge's reshape to smaller dims: one dim (chosen
// by `choice`) one smaller where it is above 1, the height or the width of a
// 4-D input, else an inner axis. Empty when no input has a dim to spare, or
// when a layer of the model (`structure`) reads an int32 input where its kind
// does not compute on it (indices, a shape, counts: values chosen for the
// model's dims, which may point past smaller data).
krni::InputShapesMap Smaller(krni::Instance& instance, const krni::NetStructure& structure, uint64_t choice);

// The values the judge feeds a network input that a layer reads after its
// first input: the model's own (int32 ones as whole numbers inside int32's
// range, as Int32Of feeds them), then others. Other int32 values are the
// same in another order, or, where every order gives the same values (one
// value, or equal ones), each halved toward zero and a zero made one: an
// index stays inside what it indexes (but for a zero over an extent of one,
// whose forward refuses the values). Other float values are moved.
std::vector<std::vector<float>> FedValueSets(std::vector<float> values, bool ints);

// Whether a refusal is a Reshape layer's own: the layer of the model
// (`structure`) whose label (krni::LayerLabel) heads the message, as an
// instance names the layer that fails, is of the Reshape kind. Such a
// refusal at smaller dims, of a fresh instance, is its stored shape that
// the reshaped instance generalised.
bool RefusedByAReshapeLayer(const krni::NetStructure& structure, const krni::Status& status);

// Whether a fresh instance of the model on the device at the precision and
// `shapes` is refused when made: dims a device may refuse a reshape to, as
// the CPU device does, and then forward at its own as before. The refusal
// goes to `refusal` where it is given.
bool AFreshInstanceIsRefused(const Model& model, krni::DeviceType device, krni::Precision precision,
                             const krni::InputShapesMap& shapes, krni::Status* refusal = nullptr);

// Empty when the fresh instance's refusal (AFreshInstanceIsRefused) that
// excuses the device's refusal of a reshape names a layer or network input
// of the model (`structure`), as every refusal when made does; otherwise the
// finding, naming the device.
std::string FreshRefusalNamingNothing(const krni::NetStructure& structure, const std::string& device,
                                      const krni::Status& refusal);

// Empty when a device's refusal (`status`) of the judge's reshape of the
// model (`structure`) from `own` to `smaller` dims is one it may make: past
// the memory it planned at `own`, naming a blob that asks more of the
// device's memory there (BlobPastPlannedMemory, ABlobGrows), or where a
// fresh instance of the model on the device at the precision and those dims
// is refused (AFreshInstanceIsRefused), naming a layer or network input
// (FreshRefusalNamingNothing). Otherwise the finding, naming the device by
// `name`.
std::string RefusedReshapeFinding(const Model& model, const krni::NetStructure& structure, krni::DeviceType device,
                                  krni::Precision precision, const char* name, const krni::Status& status,
                                  const krni::InputShapesMap& own, const krni::InputShapesMap& smaller);

// The blob a refusal for planned memory names (0x6000 "<layer>: its output
// <blob> takes ... : reshape exceeds planned blob memory", or "network input
// <blob> takes ..."); empty for any other status.
std::string BlobPastPlannedMemory(const krni::Status& status);

// Whether the blob asks more of the device's memory at `smaller` than at
// `own` (more bytes, or a wider or higher image: what memory planned at `own`
// does not hold, krni::BlobMemoryHolds), as the device computes it
// (AbstractDevice::Calculate of the blob as an instance of the model on the
// device at the precision lays it out, made at `own` and reshaped past its
// plan: BlobMemoryNetwork). A packed layout may ask more of fewer elements.
// False where no such instance or blob is made.
bool ABlobGrows(const Model& model, krni::DeviceType device, krni::Precision precision, const std::string& blob,
                const krni::InputShapesMap& own, const krni::InputShapesMap& smaller);

// The least dims of a range of input dims for every input: `given` where it
// names the input, else the input's own dims (`largest`). Empty where
// `given` names no input, or dims of another rank, below 0 or past the own.
krni::InputShapesMap RangeLeast(const krni::InputShapesMap& given, const krni::InputShapesMap& largest);

// A reshape of the range way, in the order the judge takes them: past the
// largest dims (one more along each axis the range spans, or along the
// first axis of the input "data", else of the first input, where it spans
// none: what a refused reshape leaves), inside the range (halfway along
// each axis it spans, where that is neither end), to the least dims (where
// they differ from the largest) and back to the largest.
struct RangeStep {
    enum class Where { kPast, kInside, kBack };
    krni::InputShapesMap shapes;
    Where where;
    const char* when;
};
std::vector<RangeStep> RangeSteps(const krni::InputShapesMap& least, const krni::InputShapesMap& largest);

// Empty when a device's refusal (`status`) of an instance made for the range
// from `least` to the model's dims, where a fresh instance at the model's
// dims is made, is one the range itself warrants: it names a layer or
// network input, and a fresh instance of the model on the device at the
// precision and the least dims is refused too, naming a layer or input, but
// no layer that reads indices (Gather, GatherND, Scatter, ScatterND,
// ScatterElements). The folder computes at the least dims when the instance
// is made, so a shape that no layer gives there (a stored shape of another
// count, inputs that cannot be concatenated) refuses the range. What a
// layer's indices address there (an axis of no element, an index folded from
// the largest dims) is for a forward at the dims the instance runs at to
// meet, as a reshape to them does: refused for it, the range is refused at
// every dims it holds. Otherwise the finding, naming the device by `name`.
std::string RangeRefusalFinding(const Model& model, const krni::NetStructure& structure, krni::DeviceType device,
                                krni::Precision precision, const char* name, const krni::Status& status,
                                const krni::InputShapesMap& least);

// A device's `run` with each element of an output that a Cast writes from a
// float input set to the CPU run's (`expected`, at `shapes`) where it is that
// whole number's neighbour and the CPU device's float input lies within
// `tolerance` (relative to max(1, that element's magnitude)) of the turn
// between the two (CastMayFlip): the device's float a rounding
// apart truncates so. False when no element was set.
bool ExcuseCastNeighbours(const Model& model, const krni::InputShapesMap& shapes,
                          const nimbo_test::DeviceRun& expected, float tolerance, nimbo_test::DeviceRun* run);

// A generated own-format net as a model to judge, packed too.
Model OwnModelOf(const nimbo_test::OwnNet& net);

// Prints the finding and aborts: what a fuzz target does with one.
[[noreturn]] void Report(const std::string& finding);

}  // namespace nimbo_fuzz

#endif  // NIMBO_FUZZ_FORWARD_JUDGE_H_
