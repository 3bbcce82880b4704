#ifndef NIMBO_TESTS_KRN_DEVICE_CROSS_DEVICE_ROWS_H_
#define NIMBO_TESTS_KRN_DEVICE_CROSS_DEVICE_ROWS_H_

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "krn/core/common.h"
#include "krn/core/status.h"
#include "krn/interpreter/krn/serializer.h"
#include "support/ncnn_net.h"

// The rows of the one cross-device table (cross_device_ncnn_test.cc): small
// models, most of them ncnn, some of the engine's own format, each run on the
// CPU device and held against every other device. Rows() gathers the
// families; to add a case, add a row to a family (or a family to Rows()).

namespace krni {
namespace cross_device {

using nimbo_test::NamedValues;
using nimbo_test::WeightBytes;

// An ncnn description from its layer lines: the magic word and the layer
// and blob counts first.
std::string Net(const std::vector<std::string>& lines);

// Input dims of the blob "data".
InputShapesMap Data(int channels, int height, int width);

// The input "data" of the dims.
InputShapesMap DataDims(const DimsVector& dims);

struct Step {
    // The instance is reshaped to these, then forwarded at whatever dims it
    // holds afterwards.
    InputShapesMap shapes;
    // What Reshape returns on both devices, and a part of its message (none:
    // not held).
    int code = KRN_OK;
    std::string message;
};

// An output every device must give after a number of the row's steps.
struct GivenOutput {
    size_t after_steps;
    std::string blob;
    DimsVector dims;
    // Empty: the dims alone.
    std::vector<float> values;
};

struct NetRow {
    NetRow(std::string row_name, std::string row_param, std::string row_weights = "")
        : name(std::move(row_name)), param(std::move(row_param)), weights(std::move(row_weights)) {}

    // Both devices refuse the model with the code and a message holding `part`.
    NetRow& Refused(int refusal, const std::string& part) {
        code = refusal;
        message = part;
        return *this;
    }
    NetRow& Range(const InputShapesMap& min, const InputShapesMap& max) {
        min_shapes = min;
        max_shapes = max;
        return *this;
    }
    NetRow& Then(const InputShapesMap& shapes, int reshape_code = KRN_OK, const std::string& part = "") {
        steps.push_back({shapes, reshape_code, part});
        return *this;
    }
    NetRow& Input(const std::string& blob, const std::vector<float>& values) {
        inputs[blob] = values;
        return *this;
    }
    // Every device gives the output these dims and values (none: the dims
    // alone) after the first forward, or after the last step given so far:
    // the sound answer by the kind's own rule, worked out by hand, which each
    // device is held to within the harness's tolerance for it, besides
    // agreeing with the CPU device.
    NetRow& Gives(const std::string& blob, const DimsVector& dims, const std::vector<float>& values = {}) {
        given.push_back({steps.size(), blob, dims, values});
        return *this;
    }
    NetRow& Precise(Precision level) {
        precision = level;
        return *this;
    }
    NetRow& SignedZeros() {
        signed_zeros = true;
        return *this;
    }
    // The row's inputs need more than a half's eleven significant bits: the
    // Metal device, which stores every blob as a half, is held to the CPU
    // device storing halves as it does (HalfStoringNetwork), not to the CPU
    // device or the given outputs.
    NetRow& BeyondHalves() {
        beyond_halves = true;
        return *this;
    }
    // The writers whose weight records hold no dims (the second format's
    // versions 0 to 2) refuse the model with 0x6006 and a message holding
    // `part`: a layer reads dims those records drop.
    NetRow& DimsNotPacked(const std::string& part) {
        dims_refusal = part;
        return *this;
    }

    std::string name;
    // The description and weights of a model of `model_type`.
    std::string param;
    // A flag word of zeros when an ncnn model reads no weights.
    std::string weights;
    ModelType model_type = MODEL_TYPE_NCNN;
    // Refusal on both devices when the instance is made: the code and a part
    // of the message. KRN_OK: the outputs agree.
    int code = KRN_OK;
    std::string message;
    // The instance's shape range; empty: the model's own shapes.
    InputShapesMap min_shapes;
    InputShapesMap max_shapes;
    // Reshapes after the first Forward, each followed by a Forward.
    std::vector<Step> steps;
    std::vector<GivenOutput> given;
    NamedValues inputs;
    Precision precision = PRECISION_HIGH;
    // Zeros of the outputs are held to their sign, where the model defines
    // it (not a sum whose order decides it).
    bool signed_zeros = false;
    bool beyond_halves = false;
    // Empty: every writer packs the model (cross_device_pack_round_trip_test).
    std::string dims_refusal;
};

std::ostream& operator<<(std::ostream& out, const NetRow& row);

// The start of the name of a row whose kind only the CPU device computes:
// the other devices refuse it when the instance is made.
inline const std::string kCpuOnly = "on the CPU device only: ";

// The row's name as a test name: every character but letters and digits
// becomes '_'.
std::string TestNameOf(const NetRow& row);

// An own-format model of one layer, "layer", from input "data" of `dims`
// (the model's own shape) to "out", with the weight record `weights` writes
// (none without one).
NetRow OwnLayerRow(const char* name, const DimsVector& dims, const std::string& type, const std::string& params,
                   const std::function<void(Serializer&)>& weights = nullptr);

// An input of an own-format model: its name, its dims (the model's own shape)
// and its data type.
struct OwnInput {
    std::string name;
    DimsVector dims;
    DataType data_type = DATA_TYPE_FLOAT;
};

// An own-format model of the layer lines over the inputs to the outputs
// (blob names separated by blanks), without weight records.
NetRow OwnNetRow(const std::string& name, const std::vector<OwnInput>& inputs, const std::string& outputs,
                 const std::vector<std::string>& layers);

// An own-format model of the layer lines over the input line `inputs`, with
// the weight records `records` writes (`count` of them) and then the model's
// constants (none when empty), which its layers read by name.
NetRow OwnModelRow(const std::string& name, const std::string& inputs, const std::string& outputs,
                   const std::vector<std::string>& lines, const std::map<std::string, RawBuffer>& constants = {},
                   int count = 0, const std::function<void(Serializer&)>& records = nullptr);

// A pooling of `pooling` (ncnn ids and values) over data [1, 3, 10, 10],
// reshaped within 7x7 .. 10x10 down, up and down again, then refused a larger
// input (the instance stays at 7x7).
NetRow PoolingRoundTrip(const char* name, const std::string& pooling);

// A flagged filter and a bias of random values.
std::string FilterAndBias(size_t filter, size_t bias, uint32_t seed);

// An SSD head over three priors and three classes: inputs loc, conf and prior
// of the given ncnn Input dims.
NetRow SsdHead(const char* name, const std::string& loc_dims, const std::string& prior_dims);

// `count` values of about -2 .. 2 with NaNs at the given places (by default
// 4 x 4 x 4 values, NaNs at channel 0 element 5 and channel 1 element 15),
// and the BatchNorm weights of four channels.
std::vector<float> WithNans(size_t count = 64, const std::vector<size_t>& nans = {5, 31});
std::string BatchNormWeights();

// The families (each its own file): rows of the layer kinds and their
// refusals, of values (pad lanes, NaN, reductions, low precision, edge
// values of one-operand functions), of shapes (axes, empty blobs, values kept
// across Init, layers the removal pass drops), of the kinds that move elements
// between ranks and of strided slices, and of blobs of integer values.
std::vector<NetRow> LayerRows();
std::vector<NetRow> PaddingLaneRows();
std::vector<NetRow> PackedDeviceRows();
std::vector<NetRow> ReductionNanRows();
std::vector<NetRow> LowPrecisionRows();
std::vector<NetRow> EdgeValueRows();
// Softplus and LogSigmoid where the exponential overflows or underflows.
std::vector<NetRow> LargeArgumentRows();
std::vector<NetRow> InfiniteSoftmaxRows();
std::vector<NetRow> SoftmaxRows();
std::vector<NetRow> NegativeAxisRows();
std::vector<NetRow> EmptyBlobRows();
std::vector<NetRow> RankRows();
std::vector<NetRow> StridedSliceRows();
std::vector<NetRow> KeptAcrossInitRows();
std::vector<NetRow> DataTypeRows();
std::vector<NetRow> DroppedLayerRows();
// A model's constant read by several layers, which load it each their own
// way.
std::vector<NetRow> SharedConstantRows();
// A model's constant of one dim read by layers of blocked blobs.
std::vector<NetRow> ConstantRows();
// Network outputs and operands known before the forward (from input dims or
// constants), which the constant folder computes, and instances made for a
// range of dims beside them, checked at the dims they run at.
std::vector<NetRow> KnownAheadRows();
// Own-format models some device made and then could not forward: what no
// device computes is refused by the layer's shape step, what one device
// lacks by that device when the instance is made, or the model computes.
std::vector<NetRow> ShapeStepRows();
// Quantised models every device computes alike, or refuses when the instance
// is made, naming the layer, where its kernel cannot compute the form.
std::vector<NetRow> QuantisedFormRows();
// Quantised layers of values off their blobs' grids, between blobs of other
// scales and saturating, which every device computes as the CPU device's int8
// blobs hold them, or refuses when the instance is made.
std::vector<NetRow> QuantisedValueRows();
// The standardising kinds over values whose mean is large against their
// spread, and the normalisations and reductions over values whose squares
// (or sums) leave float's range.
std::vector<NetRow> LargeMeanRows();
// Models the forward fuzzer found one device making and then failing, or
// computing otherwise than the CPU device.
std::vector<NetRow> FuzzFindingRows();

// Own-format models the own-format sweep found made and then failing, or
// computed otherwise than on the CPU device.
std::vector<NetRow> OwnSweepRows();

// Layers whose record holds one of their kind's operands in place of an
// input (stored indices or data, a stored constant, a weight): the inputs
// take the roles of the other operands, and operands of a type no device
// computes the kind in are refused when the instance is made.
std::vector<NetRow> RecordOperandRows();

// Values a kind reads from an input into its record: fed with every forward
// they are refused when the instance is made, naming the layer and the blob;
// computed from the dims they follow every reshape. Held to hand values.
std::vector<NetRow> RecordValueRows();

// Constants a model stores of a type its layers do not compute in (half or
// bfloat16 values, read as float), and whole numbers read as indices.
std::vector<NetRow> StoredTypeRows();

// Indices read by value whatever whole-number width holds them, and network
// inputs read as indices by one layer and as data by another.
std::vector<NetRow> IndexRows();

// Every row of the table.
std::vector<NetRow> Rows();

}  // namespace cross_device
}  // namespace krni

#endif  // NIMBO_TESTS_KRN_DEVICE_CROSS_DEVICE_ROWS_H_
