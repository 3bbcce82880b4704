#ifndef NIMBO_TESTS_SUPPORT_TINY_NETWORK_H_
#define NIMBO_TESTS_SUPPORT_TINY_NETWORK_H_

#include <string>
#include <vector>

#include "krn/core/common.h"
#include "krn/core/layer_type.h"
#include "support/scratch_dir.h"
#include "support/test_graph.h"

namespace nimbo_test {

// Files of a tiny network in the engine's second format: the right input and
// output names and shapes for a unit under test, no real weights. Built from
// layers that every device runs (reductions and binary layers with a constant
// operand); the packer needs at least one layer with a constant.
struct TinyNetworkFiles {
    std::string proto;
    std::string model;
};

// Packs graph into dir as name.proto and name.model. With a non-empty key
// both files are enciphered under it and only the copies named with ".kzt"
// appended stay. Fails the test on a packer error.
TinyNetworkFiles WriteTinyNetwork(TestGraphInterpreter& graph, const ScratchDir& dir, const std::string& name,
                                  const std::string& key = "");

// output = input <op> constant (values of dims, broadcast), op a binary layer
// type such as LAYER_ADD with its type name ("Add").
void AddBinaryWithConstant(TestGraphInterpreter& graph, krni::LayerType type, const std::string& type_str,
                           const std::string& name, const std::string& input, const std::string& output,
                           const krni::DimsVector& dims, const std::vector<float>& values);

// output = mean of input over axes (kept with extent 1 when keep_dims).
void AddReduceMean(TestGraphInterpreter& graph, const std::string& name, const std::string& input,
                   const std::string& output, const std::vector<int>& axes, bool keep_dims);

// An output that holds `values` (dims, four of them) whatever the input
// holds: the input's mean times zero plus the values. Layer names start with
// the output's name.
void AddConstantOutput(TestGraphInterpreter& graph, const std::string& input, const std::string& output,
                       const krni::DimsVector& dims, const std::vector<float>& values);

// output = the mean of each channel of input (global average pooling).
void AddGlobalAveragePool(TestGraphInterpreter& graph, const std::string& name, const std::string& input,
                          const std::string& output);

// An output of values.size() elements that holds `values` whatever its input
// of `channels` values holds: an inner product with zero weights and the
// values as bias.
void AddBiasInnerProduct(TestGraphInterpreter& graph, const std::string& input, int channels, const std::string& output,
                         const std::vector<float>& values);

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_TINY_NETWORK_H_
