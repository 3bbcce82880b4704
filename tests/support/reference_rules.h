#ifndef NIMBO_TESTS_SUPPORT_REFERENCE_RULES_H_
#define NIMBO_TESTS_SUPPORT_REFERENCE_RULES_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "krn/core/common.h"
#include "krn/core/layer_type.h"
#include "krn/interpreter/layer_param/layer_resource.h"
#include "krn/interpreter/net_structure.h"
#include "krn/utils/raw_buffer.h"
#include "support/reference_net.h"

// The reference's rule table and what its rules share: dims, axes,
// broadcasting and stored values, written once here for every family file
// (reference_elementwise.cc, reference_shape.cc, reference_channel.cc,
// reference_index.cc, reference_reduce.cc, reference_norm.cc,
// reference_matrix.cc, reference_pool.cc). Internal to the reference.
namespace nimbo_test {

// One layer as its rule sees it.
struct RuleCall {
    // Its kind, name, record (`param`, never null after reading) and blob names.
    const krni::LayerInfo* layer = nullptr;
    // Its weight record, or null.
    const krni::LayerResource* resource = nullptr;
    // Every input's values, in the layer's order.
    std::vector<RefTensor> inputs;
    // Whether each input is a model constant (its values fixed when the
    // instance is made) rather than a network input or a layer's output.
    std::vector<bool> constant;
    // The number of outputs the layer names.
    size_t outputs = 0;
};

// What one layer's rule gives: its outputs, or why it gives none.
struct RuleResult {
    ReferenceOutcome outcome = ReferenceOutcome::kComputed;
    std::string why;
    std::vector<RefTensor> outputs;
};

typedef RuleResult (*ReferenceRule)(const RuleCall& call);
typedef std::map<krni::LayerType, ReferenceRule> RuleTable;

// The families: each adds the rules of its kinds to the table.
void AddElementwiseRules(RuleTable* table);
void AddShapeRules(RuleTable* table);
void AddChannelRules(RuleTable* table);
void AddIndexRules(RuleTable* table);
void AddReduceRules(RuleTable* table);
void AddNormRules(RuleTable* table);
void AddMatrixRules(RuleTable* table);
void AddPoolRules(RuleTable* table);

// The whole table, built once.
const RuleTable& ReferenceRules();

// ---- results
RuleResult Gives(std::vector<RefTensor> outputs);
RuleResult Gives(RefTensor output);
// The rule gives no value for these inputs; `why` says what, for a report.
RuleResult NoValue(const std::string& why);
// The layer holds a record the reference does not cover.
RuleResult Uncovered(const std::string& why);

// The layer's record as the class the kind reads, or null.
template <typename T>
const T* ParamOf(const RuleCall& call) {
    return dynamic_cast<const T*>(call.layer->param.get());
}
template <typename T>
const T* ResourceOf(const RuleCall& call) {
    return dynamic_cast<const T*>(call.resource);
}

// ---- dims
// The element count of dims (1 for none); -1 when a dim is negative or the
// count passes 2^31.
int64_t CountOf(const krni::DimsVector& dims);
// `axis` counted from the end when negative: false when it lies outside
// [-rank, rank).
bool NormalisedAxis(int64_t axis, int rank, int* normalised);
// Row-major strides of the dims (the last is 1).
std::vector<int64_t> StridesOf(const krni::DimsVector& dims);
// The coordinates of a row-major offset in the dims, and back.
std::vector<int> IndexOf(const krni::DimsVector& dims, int64_t offset);
int64_t OffsetOf(const krni::DimsVector& dims, const std::vector<int>& index);
// The dims as blocks along one axis: `outer` blocks of `extent` slices of
// `inner` contiguous values.
struct AlongAxis {
    int64_t outer = 1, extent = 1, inner = 1;
    int64_t At(int64_t o, int64_t c, int64_t i) const { return (o * extent + c) * inner + i; }
};
AlongAxis AlongAxisOf(const krni::DimsVector& dims, int axis);

// ---- NCHW data: batch n (dim 0), c channels (dim 1) and the plane of the
// dims after them (1 for none)
struct ChannelView {
    int64_t n = 0, c = 0, plane = 1;
    // The offset of element i of channel ch of batch b.
    int64_t At(int64_t b, int64_t ch, int64_t i) const { return (b * c + ch) * plane + i; }
};
// False below two dims.
bool ChannelViewOf(const krni::DimsVector& dims, ChannelView* view);

// ---- broadcasting: dims aligned at their last dim; each pair equal, or one
// of them 1 (the other's extent then)
// False when the dims do not broadcast together.
bool BroadcastDims(const std::vector<krni::DimsVector>& operands, krni::DimsVector* out);
// The offset in an operand of `operand_dims` of the output element at
// `out_index` (the output's dims hold the operand's broadcast).
int64_t BroadcastOffset(const krni::DimsVector& operand_dims, const std::vector<int>& out_index);

// ---- values
// A value as a tensor of the type stores it: float and half round to the
// nearest (past their range, an infinity); int32 and int8 wrap modulo 2^32
// or 2^8 (whole numbers only); other types keep it.
double Stored(krni::DataType type, double value);
// A whole number converted to the integer type: truncated toward zero, held
// to the type's range, NaN 0 (a cast, not arithmetic).
double Saturated(krni::DataType type, double value);
// A stored buffer (float, half, bfloat16, int32 or int8) by value, at its dims (a
// buffer of no dims: one dim of its count, or none for one value). False for
// other types.
bool TensorOf(const krni::RawBuffer& buffer, RefTensor* tensor);
// Marks element `at` of the tensor as one its rule leaves open (RefTensor::open).
void LeaveOpen(RefTensor* tensor, size_t at);
// Leaves the draw's elements open, each to hold one of its values, no two the
// same (RefTensor::draws).
void LeaveOpenAmong(RefTensor* tensor, RefTensor::Draw draw);
// ---- rounding (reference_rounding.cc): how far a correctly rounded float
// computation may lie from the rule's value (RefTensor::spread)
// 16 float epsilons of the magnitude: what a float computation of a few
// operations rounds a value of it by, with room to spare.
double RoundingOf(double magnitude);
// The gap between a float of |value| and the next float above it: the most
// one correctly rounded operation giving `value` moves it by, with room to
// spare (0 past float's range).
double Spacing(double value);
// The rounding of a sum of `terms` terms whose magnitudes add up to
// `magnitudes`, in any order: each partial sum lies within them, and each
// addition, and the last store, rounds by half a float epsilon of it (twice
// that here, for room).
double SumRounding(size_t terms, double magnitudes);
// A spread scaled by a magnitude: an infinite spread stays infinite, even
// beside a magnitude of 0 (the element it reads may be any value at all).
double Scaled(double magnitude, double spread);
// Element i's spread (0 for a tensor of none), and the largest of them.
double SpreadAt(const RefTensor& tensor, size_t i);
double LargestSpread(const RefTensor& tensor);
// How far f moves from f(x) over [x - spread, x + spread], sampled at its
// ends and between: what a rounding of the input carries into f's value
// (infinite where f leaves the finite or gives NaN there, f(x) finite).
double Carried(const std::function<double(double)>& f, double x, double spread);
// Leaves element i of `out` (Log, Reciprocal, Rsqrt, Sign or Sqrt of an
// input the model computed within rounding of 0, somewhere in [low, high],
// or a zero it computed) open, bounded to the kind's values at those inputs,
// a zero among them of either sign.
void LeaveOpenNearZero(krni::LayerType kind, double low, double high, size_t i, RefTensor* out);
// Leaves element i of an integer Cast's output open where its float input,
// somewhere in [low, high], truncates to more than one whole number there,
// bounded to those numbers (for int8, their low 8 bits).
void LeaveCastOpen(krni::DataType to, double low, double high, size_t i, RefTensor* out);
// How far a float device's reduction of one group (its values in input
// order, their spreads beside them) by a Reduce kind may lie from the rule's
// value `out`: the terms' spreads carried through the kind and the rounding
// of its partial sums (reference_reduce.cc). A pooling window is such a group,
// by its maximum or its mean.
double ReducedSpread(krni::LayerType kind, const std::vector<double>& values, const std::vector<double>& spreads,
                     double out);
// The spread of a float output whose rule states none: its inputs' largest
// spread and its own rounding of the output's and its inputs' largest
// magnitude (a sum in it may cancel them). Every covered kind's rule states
// each element's own, from the elements it reads (the element-wise kinds,
// Range, the reductions, Softmax, the normalisations, the matrix products,
// the windows of a pooling and the weights of a channel), or, for each kind
// that moves elements (Moved; a relabelling of dims keeps its input's as they
// are) and a Cast, none where the element is exact; this serves a rule that
// states none.
void SpreadByDefault(krni::LayerType kind, const std::vector<RefTensor>& inputs, RefTensor* out);

// ---- the kinds that move elements: each output element a copy of one
// element of their inputs, or of a fill, rounding none
// Where one element of a moved output comes from: element `element` of the
// tensor `input` of the list it is moved from, or the fill (kFill).
struct Source {
    static const size_t kFill = static_cast<size_t>(-1);
    size_t input = kFill;
    int64_t element = 0;
};
// The tensor of the type and dims whose element o is the one `source(o)`
// names, with that element's spread, or the fill, which is exact: how every
// kind that moves elements gives its outputs.
RefTensor Moved(const std::vector<const RefTensor*>& from, krni::DataType type, const krni::DimsVector& dims,
                const std::function<Source(size_t)>& source, double fill = 0.0);

// A tensor of the type and dims, every value `fill`.
RefTensor Filled(krni::DataType type, const krni::DimsVector& dims, double fill = 0.0);
// The values of a tensor as whole numbers (int32 tensors; float ones holding
// whole numbers in int32's range): false otherwise.
bool WholeNumbers(const RefTensor& tensor, std::vector<int64_t>* values);
// Dims as text, "[1,3,4]", for reasons.
std::string DimsText(const krni::DimsVector& dims);
// "layer <name> (<type>)", how reasons name a layer.
std::string LayerText(const RuleCall& call);

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_REFERENCE_RULES_H_
