#include <algorithm>
#include <string>
#include <vector>

#include "cross_device_rows.h"
#include "krn/utils/dims_vector_utils.h"
#include "support/own_model.h"
#include "support/test_values.h"

namespace krni {
namespace cross_device {

namespace {

// Kinds only the CPU device computes: the other devices refuse them when the
// instance is made (kKnownGaps), before any shape step.

// A GridSample of the record's tokens over data [1, 3, 4, 4] at a grid
// [1, 3, 5, 2].
NetRow GridSampleRow(const std::string& name, const std::string& tokens) {
    return OwnNetRow("grid sample " + name, {{"data", {1, 3, 4, 4}}, {"grid", {1, 3, 5, 2}}}, "out",
                     {"GridSample layer 2 1 data grid out " + tokens});
}

// A scatter kind's line over data [2, 3], indices `idx` of `indices` dims
// (values 2 and -3, then zeros) cast to int32 from the float input "idxf",
// and updates of `updates` dims.
NetRow ScatterRow(const std::string& name, const std::string& line, const DimsVector& indices,
                  const DimsVector& updates) {
    NetRow row = OwnNetRow(kCpuOnly + name, {{"data", {2, 3}}, {"idxf", indices}, {"updates", updates}}, "out",
                           {"Cast to_int 1 1 idxf idx 3", line});
    std::vector<float> values(static_cast<size_t>(DimsVectorUtils::Count(indices)), 0.0f);
    values[0] = 2.0f;
    if (values.size() > 1) {
        values[1] = -3.0f;
    }
    return row.Input("idxf", values);
}

// An ONNX LSTM over x [3, 2, 3] of hidden size 4 and the direction, its
// weights network inputs, naming the outputs (y, then yh and yc).
NetRow LstmRow(const std::string& name, int direction, const std::string& outputs) {
    const int d = direction == 2 ? 2 : 1;
    const int named = static_cast<int>(std::count(outputs.begin(), outputs.end(), ' ')) + 1;
    return OwnNetRow("LSTM with its weights as network inputs, " + name,
                     {{"x", {3, 2, 3}}, {"w", {d, 16, 3}}, {"r", {d, 16, 4}}, {"b", {d, 32}}}, outputs,
                     {"LSTMONNX layer 4 " + std::to_string(named) + " x w r b " + outputs + " 0 4 " +
                      std::to_string(direction)});
}

}  // namespace

// Own-format models some device made and then could not forward. The
// layer's shape step refuses what no device computes, naming the layer, when
// the instance is made and at every reshape; what does compute computes
// alike.
std::vector<NetRow> ShapeStepRows() {
    const std::string grid_sample = "GridSampleLayer layer: ";
    const std::string scatter = "Scatter layer 3 1 data idx updates out ";
    const std::string elements = "ScatterElements layer 3 1 data idx updates out ";
    const std::string topk = "TopK layer 1 2 data out indices ";
    std::vector<NetRow> rows = {
        GridSampleRow("bilinear", "2 0 0"),
        GridSampleRow("of mode 0", "0").Refused(KRNERR_PARAM_ERR, grid_sample + "mode 0 is not supported"),
        GridSampleRow("of mode 1", "1 0 0").Refused(KRNERR_PARAM_ERR, grid_sample + "mode 1 is not supported"),
        GridSampleRow("of pad type 1", "2 1").Refused(KRNERR_PARAM_ERR, grid_sample + "pad type 1 is not supported"),
        GridSampleRow("with aligned corners", "2 0 1")
            .Refused(KRNERR_PARAM_ERR, grid_sample + "align_corners 1 is not supported"),
        OwnNetRow("grid sample of 5-D data", {{"data", {1, 3, 2, 4, 4}}, {"grid", {1, 2, 3, 5, 3}}}, "out",
                  {"GridSample layer 2 1 data grid out"})
            .Refused(KRNERR_PARAM_ERR, grid_sample + "data of dims [1, 3, 2, 4, 4] is not supported"),
        // A grid of another batch is refused at the reshape that gives it.
        GridSampleRow("reshaped to a grid of another batch", "")
            .Range({{"data", {1, 3, 4, 4}}, {"grid", {1, 3, 5, 2}}}, {{"data", {2, 3, 4, 4}}, {"grid", {2, 3, 5, 2}}})
            .Then({{"data", {1, 3, 4, 4}}, {"grid", {1, 2, 2, 2}}})
            .Then({{"data", {1, 3, 4, 4}}, {"grid", {2, 3, 5, 2}}}, KRNERR_PARAM_ERR)
            .Then({}),

        // An axis in range counts from the end, as the other kinds' do; one
        // out of range, and operands that do not fit, name no place to write.
        ScatterRow("scatter along axis -1", scatter + "-1", {2, 1}, {2, 1}),
        ScatterRow("scatter along axis 5 over 2 dims", scatter + "5", {2, 1}, {2, 1})
            .Refused(KRNERR_PARAM_ERR, "ScatterLayer layer: axis 5 names no dim of a rank-2 input"),
        ScatterRow("scatter of indices wider off the axis", scatter + "1", {3, 1}, {3, 1})
            .Refused(KRNERR_PARAM_ERR, "ScatterLayer layer: indices of dims [3, 1] do not fit data of dims [2, 3]"),
        OwnNetRow(kCpuOnly + "scatter without stored indices", {{"data", {2, 3}}, {"updates", {2, 1}}}, "out",
                  {"Scatter layer 2 1 data updates out 1"})
            .Refused(KRNERR_PARAM_ERR, "ScatterLayer layer: it has no indices"),
        ScatterRow("scatter elements along axis -1", elements + "-1", {2, 2}, {2, 2}),
        ScatterRow("scatter elements along axis -2", elements + "-2 1", {1, 3}, {1, 3}).Input("idxf", {1, -2, 0}),
        ScatterRow("scatter elements along axis -3", elements + "-3", {2, 1}, {2, 1})
            .Refused(KRNERR_PARAM_ERR, "ScatterElementsLayer layer: axis -3 names no dim of a rank-2 input"),
        ScatterRow("scatter elements of updates of other dims", elements + "1", {2, 1}, {1, 2})
            .Refused(KRNERR_PARAM_ERR, "ScatterElementsLayer layer: indices of dims [2, 1] and updates of dims [1, 2]"),
        ScatterRow("scatter ND of tuples longer than the rank", "ScatterND layer 3 1 data idx updates out", {2, 3}, {2})
            .Refused(KRNERR_PARAM_ERR, "ScatterNDLayer layer: index tuples of 3 entries do not fit data"),
        // Data that loses the rows the indices reach past is refused at that
        // reshape.
        ScatterRow("scatter reshaped to fewer rows than its indices", scatter + "1", {2, 1}, {2, 1})
            .Range({{"data", {1, 3}}, {"idxf", {2, 1}}, {"updates", {2, 1}}},
                   {{"data", {2, 3}}, {"idxf", {2, 1}}, {"updates", {2, 1}}})
            .Then({{"data", {1, 3}}, {"idxf", {2, 1}}, {"updates", {2, 1}}}, KRNERR_PARAM_ERR)
            .Then({{"data", {2, 3}}, {"idxf", {2, 1}}, {"updates", {2, 1}}}),

        // An axis of no element holds no valid index: indices to place along
        // it fail every forward, so the dims alone refuse the layer (the
        // fuzzer's ScatterElements into stored data of no element); with no
        // index to place there is nothing to fail.
        OwnModelRow(kCpuOnly + "scatter elements of an index into stored data of no element", "in1 1 1 3 : in2 1 1 0",
                    "out", {"ScatterElements layer 3 1 k in1 in2 out -1 2"}, {{"k", nimbo_test::FloatBuffer({}, {0})}})
            .Input("in1", {0})
            .Refused(KRNERR_PARAM_ERR,
                     "ScatterElementsLayer layer: indices of dims [1] place 1 index along dim 0 "
                     "of data of dims [0], which holds no element: no index is valid"),
        OwnNetRow(kCpuOnly + "scatter of indices along a column axis of no element",
                  {{"data", {2, 0}}, {"idxf", {2, 1}}, {"updates", {2, 1}}}, "out",
                  {"Cast to_int 1 1 idxf idx 3", scatter + "1"})
            .Refused(KRNERR_PARAM_ERR, "ScatterLayer layer: indices of dims [2, 1] place 2 indices along dim 1"),
        OwnNetRow(kCpuOnly + "scatter ND of a tuple into rows of no element",
                  {{"data", {0, 3}}, {"idxf", {1, 2}}, {"updates", {1}}}, "out",
                  {"Cast to_int 1 1 idxf idx 3", "ScatterND layer 3 1 data idx updates out"})
            .Refused(KRNERR_PARAM_ERR, "ScatterNDLayer layer: indices of dims [1, 2] place 1 index along dim 0"),
        OwnNetRow("gather along an axis of no element of data of no element", {{"data", {0, 0}}, {"idxf", {1}}}, "out",
                  {"Cast to_int 1 1 idxf idx 3", "Gather layer 2 1 data idx out 1 0 0"})
            .Refused(KRNERR_PARAM_ERR, "GatherLayer layer: indices of dims [1] place 1 index along dim 1"),
        OwnNetRow(kCpuOnly + "scatter elements of no index into data of no element",
                  {{"data", {0}}, {"idxf", {0}}, {"updates", {0}}}, "out",
                  {"Cast to_int 1 1 idxf idx 3", elements + "0"})
            .Gives("out", {0}),
        OwnNetRow("gather along a non-empty axis of data of no element", {{"data", {0, 3}}, {"idxf", {2}}}, "out",
                  {"Cast to_int 1 1 idxf idx 3", "Gather layer 2 1 data idx out 1 0 0"})
            .Input("idxf", {2, 0})
            .Gives("out", {0, 2}),

        // Every device contracts two operands; the own text holds no comma,
        // and an equation of one operand holds.
        OwnNetRow(kCpuOnly + "einsum of one operand", {{"data", {2, 3}}}, "out", {"Einsum layer 1 1 data out ij->i"})
            .Refused(KRNERR_MODEL_ERR, "EinsumLayer layer: the equation ij->i has 1 operand"),
        OwnNetRow(kCpuOnly + "einsum of two operands", {{"data", {2, 3}}, {"second", {3, 4}}}, "out",
                  {"Einsum layer 2 1 data second out ij;jk->ik"}),

        // No device keeps no value; a k beyond the axis keeps it whole.
        OwnNetRow(kCpuOnly + "top 0", {{"data", {3, 4}}}, "out indices", {topk + "-1 1 1 0"})
            .Refused(KRNERR_PARAM_ERR, "TopKLayer layer: k 0 is below 1"),
        OwnNetRow(kCpuOnly + "top -2", {{"data", {3, 4}}}, "out indices", {topk + "-1 1 1 -2"})
            .Refused(KRNERR_PARAM_ERR, "TopKLayer layer: k -2 is below 1"),
        OwnNetRow(kCpuOnly + "top k without k", {{"data", {3, 4}}}, "out indices", {topk + "-1 1 1"})
            .Refused(KRNERR_PARAM_ERR, "TopKLayer layer: k -1 is below 1"),
        OwnNetRow(kCpuOnly + "top 9 of 4", {{"data", {3, 4}}}, "out indices", {topk + "-1 1 1 9"}),

        // ONNX makes the final states optional: each device computes the
        // outputs the node names.
        LstmRow("of its sequence alone", 0, "y"),
        LstmRow("of its sequence and final hidden state", 1, "y yh"),
        LstmRow("both ways, of its sequence and final hidden state", 2, "y yh"),
        LstmRow("of all three outputs", 0, "y yh yc"),
        OwnNetRow("LSTM of three inputs", {{"x", {3, 2, 3}}, {"w", {1, 16, 3}}, {"r", {1, 16, 4}}}, "y",
                  {"LSTMONNX layer 3 1 x w r y 0 4 0"})
            .Refused(KRNERR_PARAM_ERR, "LSTMONNXLayer layer: it reads X, W, R and B, and has 3 inputs"),
    };

    // Their neighbours, whose accelerations refused in Forward what depends
    // on the record and the dims alone. A one-operand kind computes from its
    // first input: more inputs that keep its dims compute alike.
    const std::string one_operand = "layer layer (Abs) computes from its first input alone";
    const std::vector<NetRow> neighbours = {
        OwnNetRow("absolute value of two inputs, the second broadcast", {{"data", {2, 3}}, {"second", {1, 3}}}, "out",
                  {"Abs layer 2 1 data second out"}),
        OwnNetRow("absolute value of two inputs, the second wider", {{"data", {2, 3}}, {"second", {4, 2, 3}}}, "out",
                  {"Abs layer 2 1 data second out"})
            .Refused(KRNERR_PARAM_ERR, one_operand),
        OwnNetRow("absolute value of two inputs of one count", {{"data", {4, 1}}, {"second", {1, 4, 1}}}, "out",
                  {"Abs layer 2 1 data second out"})
            .Refused(KRNERR_PARAM_ERR, one_operand),
        OwnNetRow("signed multiply of one dim", {{"data", {2}}}, "out", {"SignedMul layer 1 1 data out 1 0 2"})
            .Refused(KRNERR_PARAM_ERR, "SignedMulLayer layer: input has too few dims"),
        OwnNetRow(kCpuOnly + "equal of three inputs", {{"data", {2, 3}}, {"second", {2, 3}}, {"third", {2, 3}}}, "out",
                  {"Equal layer 3 1 data second third out"})
            .Refused(KRNERR_PARAM_ERR, "layer layer (Equal) reads the two operands it compares, and the node names 3"),
        OwnNetRow(kCpuOnly + "where of two inputs", {{"data", {2, 3}}, {"second", {2, 3}}}, "out",
                  {"Where layer 2 1 data second out"})
            .Refused(KRNERR_PARAM_ERR, "layer layer (Where) reads x, y and the condition, and the node names 2"),
        OwnNetRow("instance norm without weights", {{"data", {1, 2, 3, 3}}}, "out",
                  {"InstBatchNormCxx layer 1 1 data out"})
            .Refused(KRNERR_PARAM_ERR, "InstanceNormLayer layer: it stores no weights"),
        OwnNetRow("inverse of 2 x 2 matrices", {{"data", {1, 3, 2, 2}}}, "out", {"Inverse layer 1 1 data out"}),
        OwnNetRow("inverse of 3 x 3 matrices", {{"data", {1, 2, 3, 3}}}, "out", {"Inverse layer 1 1 data out"})
            .Refused(KRNERR_PARAM_ERR, "InverseLayer layer: an input of dims [1, 2, 3, 3] is not supported"),
        // The shape step reads the indices of input 1; so does the kernel.
        OwnNetRow(kCpuOnly + "gather ND with a third input",
                  {{"data", {2, 3}}, {"idxf", {2, 2}}, {"third", {5}}}, "out",
                  {"Cast to_int 1 1 idxf idx 3", "GatherND layer 3 1 data idx third out 0"})
            .Input("idxf", {1, 2, 0, 1}),
        OwnNetRow(kCpuOnly + "roi align of 3-D features", {{"data", {2, 3, 4}}, {"rois", {1, 4}}, {"ids", {1}}}, "out",
                  {"RoiAlign layer 3 1 data rois ids out 1 2 2 0 1.0"})
            .Refused(KRNERR_PARAM_ERR, "RoiAlignLayer layer: features of dims [2, 3, 4] are not supported"),
        OwnNetRow("reshape of type 2", {{"data", {1, 3, 2, 2}}}, "out", {"Reshape layer 1 1 data out 0 2 2 1 12 2"})
            .Refused(KRNERR_PARAM_ERR, "ReshapeLayer layer: reshape type 2 is neither 0 nor 1"),
        // A product of two vectors is one value, which every device computes.
        OwnNetRow("matrix product of two vectors", {{"data", {3}}, {"second", {3}}}, "out",
                  {"MatMul layer 2 1 data second out"}),
        // Kinds one device lacks for these dims: refused by that device when
        // the instance is made (kKnownGaps).
        OwnNetRow("split of a 1-D input", {{"data", {4}}}, "out out2", {"SplitV layer 1 2 data out out2 0 2 2 2"}),
        OwnNetRow("strided slice of a 1-D input", {{"data", {4}}}, "out",
                  {"StridedSliceV2 layer 1 1 data out 1 0 1 2 1 0 1 1"}),
        OwnNetRow("hard swish of an input of fewer dims than the gate", {{"data", {3, 3}}, {"gate", {1, 1, 1}}}, "out",
                  {"HardSwish layer 2 1 data gate out 3 1"}),
        // A blob has one source: the network found the host's data or the
        // layer's output replaced by the constant of the same name.
        OwnModelRow("a network input and a stored constant of one name", "data 1 2 0", "out",
                    {"Neg zq7 1 1 data out"}, {{"data", nimbo_test::FloatBuffer({1.0f}, {1})}})
            .Refused(KRNERR_PARAM_ERR, "network input data is also the name of a stored constant"),
        OwnModelRow("a layer writing a stored constant's name", "data 1 2 0", "out",
                    {"Neg zq7 1 1 data k", "Add zq8 2 1 k data out -1"},
                    {{"k", nimbo_test::FloatBuffer({1.5f, -2.0f}, {2})}})
            .Refused(KRNERR_PARAM_ERR, "blob k is a stored constant, written by layer zq7"),
    };
    rows.insert(rows.end(), neighbours.begin(), neighbours.end());
    return rows;
}

}  // namespace cross_device
}  // namespace krni
