#ifndef NIMBO_TESTS_SUPPORT_SMALL_NETS_H_
#define NIMBO_TESTS_SUPPORT_SMALL_NETS_H_

#include <vector>

#include "krn/core/common.h"
#include "ncnn_net.h"
#include "test_graph.h"

// Small hand-built networks that the packed-network tests run on every device
// and compare with the CPU device. Fixed weights: the same on every call.
namespace nimbo_test {

// data [1,5,6,6] -> 3x3 convolution to 7 channels -> per-channel PReLU ->
// GELU -> inner product to 10.
TestGraphInterpreter ConvActivationsGraph();

// A detector-head-like graph: "image" [1,3,8,8] max-pooled to 4x4, "coarse"
// [1,5,2,2] upsampled to 4x4, joined into 8 channels, batch-normed, average
// pooled 3x3 and softmaxed over the channels ("scores").
TestGraphInterpreter HeadGraph();

// The element-wise glue of a real network on "in" of the dims: a per-channel
// constant bias, products, a quotient, a maximum and three activations.
TestGraphInterpreter ElementwiseGlueGraph(const krni::DimsVector& dims);

// x [2,3,8] -> reshape to [2,4,6] -> layer norm over the last dim -> times a
// constant [6,5].
TestGraphInterpreter NormMatMulGraph();

// x [4,2,6] -> bidirectional LSTM of 5 units with constant W, R and B -> Y
// times a constant [10,3] (a model needs one weight record to be packed);
// outputs "out", "y_h" and "y_c".
TestGraphInterpreter LstmGraph();

// x [2,3,4] times the constant blob "b" [4,5] (a second operand fed as a
// blob, not a weight record) -> y, then times a weight [5,3] -> out; outputs
// "y" and "out".
TestGraphInterpreter ConstantMatMulGraph();

// x [1,8,4,6] -> reorg moving space into channels (stride 2) -> pixel shuffle
// (factor 2) back to [1,8,4,6] -> instance norm with per-channel scale and bias.
TestGraphInterpreter ReorgShuffleNormGraph();

// data [1,3,6,7] -> 3x3 convolution to 8 channels -> per-channel PReLU ->
// plus a constant per channel -> mean over the channels (kept) -> softmax
// along the width -> arg max along the width; outputs "prob" and "index".
TestGraphInterpreter ConvToArgMaxGraph();

// x [1,8,1,2] -> arg max over the channels (kept) -> the indices of a gather
// of rows 0..2 of a constant [3,4] (values 1..12) along axis 0 -> "out"
// [1,1,1,2,4]. A maximum past channel 2 is an index outside the data.
TestGraphInterpreter ArgMaxGatherGraph();

// Rows of the constant [3,4] of ArgMaxGatherGraph gathered along axis 0 by
// the network input "idx" [1,2], which the layer reads as int32 -> "out"
// [1,2,4].
TestGraphInterpreter GatherByInputGraph();

// One row of the table the packed-network tests run on each device: the
// graph and its input values by name.
struct SmallNet {
    const char* name;
    TestGraphInterpreter (*graph)();
    NamedValues inputs;
};

// Every small network above (the glue on [1,5,3,2] with its clip), with
// fixed inputs.
const std::vector<SmallNet>& SmallNets();

// Packs the graph with the engine's own-format writer, reads it through the
// public API and creates an instance on the device at the precision (Metal
// with the project's shader library): the KRN, the instance, or the first
// failure (an empty packing is 0x4000 "PackOwnFormat refused the graph").
NcnnInstance CreatePackedInstance(TestGraphInterpreter graph, krni::DeviceType device,
                                  krni::Precision precision = krni::PRECISION_HIGH);

// CreatePackedInstance, then one run (ForwardEveryOutput) with its one input
// set from the NCHW values: every output in NCHW order, or the first failure.
DeviceRun RunPackedGraph(TestGraphInterpreter graph, krni::DeviceType device, const std::vector<float>& input,
                         krni::Precision precision = krni::PRECISION_HIGH);
// The same with the inputs by name (DeterministicInput for the others).
DeviceRun RunPackedGraph(TestGraphInterpreter graph, krni::DeviceType device, const NamedValues& inputs,
                         krni::Precision precision = krni::PRECISION_HIGH);

// Runs the packed graph on the CPU device (0x0) and on the device with the
// same inputs and expects the device to agree: same outputs and dims, values
// within the device's judgement at the precision (JudgementOf).
void ExpectNetworkMatchesNaive(const TestGraphInterpreter& graph, krni::DeviceType device, const NamedValues& inputs,
                               krni::Precision precision = krni::PRECISION_HIGH);

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_SMALL_NETS_H_
