#ifndef NIMBO_TESTS_SUPPORT_SMALL_NETS_H_
#define NIMBO_TESTS_SUPPORT_SMALL_NETS_H_

#include <vector>

#include "krn/core/common.h"
#include "ncnn_net.h"
#include "test_graph.h"

// Small hand-built networks that the packed-network tests run on every device
// and compare with the CPU device. Fixed weights: the same on every call.
namespace nimbo_test {

// x [2,3,8] -> reshape to [2,4,6] -> layer norm over the last dim -> times a
// constant [6,5].
TestGraphInterpreter NormMatMulGraph();

// x [4,2,6] -> bidirectional LSTM of 5 units with constant W, R and B -> Y
// times a constant [10,3] (a model needs one weight record to be packed);
// outputs "out", "y_h" and "y_c".
TestGraphInterpreter LstmGraph();

// x [1,8,4,6] -> reorg moving space into channels (stride 2) -> pixel shuffle
// (factor 2) back to [1,8,4,6] -> instance norm with per-channel scale and bias.
TestGraphInterpreter ReorgShuffleNormGraph();

// Packs the graph with the engine's own-format writer and runs it once on the
// device at the precision (Metal with the project's shader library), its one
// input set from the NCHW values: every output in NCHW order, or the first
// failure (an empty packing is 0x4000 "PackOwnFormat refused the graph").
DeviceRun RunPackedGraph(TestGraphInterpreter graph, krni::DeviceType device, const std::vector<float>& input,
                         krni::Precision precision = krni::PRECISION_HIGH);

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_SMALL_NETS_H_
