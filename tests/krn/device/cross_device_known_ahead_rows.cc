#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cross_device_rows.h"
#include "support/own_model.h"

namespace krni {
namespace cross_device {

namespace {

// An own-format model of the layers with its constants, whose dims the layers
// read (the writers that keep no dims refuse them).
NetRow Own(const std::string& name, const std::string& inputs, const std::string& outputs,
           const std::vector<std::string>& layers, const std::map<std::string, RawBuffer>& constants = {},
           int count = 0, const std::function<void(Serializer&)>& records = nullptr) {
    NetRow row = OwnModelRow(name, inputs, outputs, layers, constants, count, records);
    return constants.empty() ? row : row.DimsNotPacked("reads the constant");
}

// The fill value record of a ConstantOfShape layer: one value, or a buffer
// of these values and dims.
std::function<void(Serializer&)> Fill(const std::string& layer, const std::vector<float>& values,
                                      const DimsVector& dims) {
    return [=](Serializer& s) {
        nimbo_test::PutLayerHeader(s, "ConstantOfShape", layer);
        nimbo_test::PutFloatBuffer(s, values, dims);
    };
}
std::function<void(Serializer&)> Fill(const std::string& layer, float value) {
    return Fill(layer, {value}, {1});
}

// Start, limit and delta of a Range as three constants.
std::map<std::string, RawBuffer> RangeOf(float start, float limit, float delta) {
    return {{"a", nimbo_test::FloatBuffer({start}, {1})},
            {"b", nimbo_test::FloatBuffer({limit}, {1})},
            {"c", nimbo_test::FloatBuffer({delta}, {1})}};
}

// The record of a Gather "g" of the last value (an index stored with it).
void LastOfShape(Serializer& s) {
    nimbo_test::PutLayerHeader(s, "Gather", "g");
    s.PutInt(0);
    s.PutInt(1);
    s.PutRaw(nimbo_test::Int32Buffer({-1}, {1}));
}

InputShapesMap DataOf(const DimsVector& dims) {
    return {{"data", dims}};
}

// The stored constant k {1.5, -2, 0.25}, of dims [3] unless others are given.
std::map<std::string, RawBuffer> StoredK(const DimsVector& dims = {3}) {
    return {{"k", nimbo_test::FloatBuffer({1.5f, -2.0f, 0.25f}, dims)}};
}

// Data [4, 3] whose row r holds 10r, 10r + 1 and 10r + 2; a reshape to fewer
// rows keeps the first.
const std::vector<float> kRangeRowData = {0.0f,  1.0f,  2.0f,  10.0f, 11.0f, 12.0f,
                                          20.0f, 21.0f, 22.0f, 30.0f, 31.0f, 32.0f};

// An index kind over data [N, 3] beside a layer the folder computes, made for
// N from 0 to 4: what the kind gives at the largest and at two rows.
struct NoRowCase {
    std::string name;
    // The class of layer zq7, as refusals name it.
    std::string layer_class;
    // The inputs besides data, with their dims, and the layer lines.
    std::map<std::string, DimsVector> others;
    std::vector<std::string> layers;
    std::map<std::string, RawBuffer> constants;
    NamedValues fed;
    std::vector<float> at_four;
    std::vector<float> at_two;
    DimsVector dims_at_four;
    DimsVector dims_at_two;
    // The refusal of data of no row, after the layer's class and name.
    std::string refusal;
};

// Its instance forwarded at [4, 3], reshaped to [2, 3], to [0, 3] (refused,
// naming layer zq7: no index has a row to address) and back to [4, 3].
NetRow RangeDownToNoRow(const NoRowCase& c) {
    std::string inputs = "data 2 4 3 0";
    const auto dims = [&](int rows) {
        InputShapesMap shapes = {{"data", {rows, 3}}};
        for (const auto& other : c.others) {
            shapes[other.first] = other.second;
        }
        return shapes;
    };
    for (const auto& other : c.others) {
        inputs += " : " + other.first + " " + std::to_string(other.second.size());
        for (int dim : other.second) {
            inputs += " " + std::to_string(dim);
        }
        inputs += other.first == "ix" ? " 3" : " 0";
    }
    const bool cpu_only = c.layer_class != "GatherLayer";
    NetRow row = Own((cpu_only ? kCpuOnly : "") + c.name + ", made for data of 0 to 4 rows", inputs, "out", c.layers,
                     c.constants)
                     .Range(dims(0), dims(4))
                     .Input("data", kRangeRowData)
                     .Gives("out", c.dims_at_four, c.at_four)
                     .Then(dims(2))
                     .Gives("out", c.dims_at_two, c.at_two)
                     .Then(dims(0), KRNERR_PARAM_ERR, c.layer_class + " zq7: " + c.refusal)
                     .Gives("out", c.dims_at_two, c.at_two)
                     .Then(dims(4))
                     .Gives("out", c.dims_at_four, c.at_four);
    for (const auto& values : c.fed) {
        row.Input(values.first, values.second);
    }
    return row;
}

// Data [N, 2] of rows {1, 2}, {3, 4}, {5, 6} (and {7, 8}) and the layers that
// compute its last row's index from its dims, as exporters write x[-1]: the
// Shape, its dim 0 (stored index i0, of `index_dims`), less 1, into "last".
NetRow LastRowRow(const std::string& name, const std::vector<std::string>& after, const DimsVector& index_dims,
                  const std::string& more_inputs = "", const std::string& outputs = "out",
                  const std::map<std::string, RawBuffer>& more_constants = {}) {
    std::vector<std::string> layers = {"Shape zq3 1 1 data sh", "Gather zq4 2 1 sh i0 n 0 0 0",
                                       "Sub zq5 2 1 n one last -1"};
    layers.insert(layers.end(), after.begin(), after.end());
    std::map<std::string, RawBuffer> constants = {{"i0", nimbo_test::Int32Buffer({0}, index_dims)},
                                                  {"one", nimbo_test::Int32Buffer({1}, {1})}};
    constants.insert(more_constants.begin(), more_constants.end());
    return Own(name, "data 2 3 2 0" + more_inputs, outputs, layers, constants)
        .Input("data", {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f});
}

// The row made for data of 2 to 3 rows: a reshape past them is refused (the
// instance keeps its dims and the folded index of them), one inside them and
// back computes. `at_three` and `at_two`: the output there.
NetRow LastRowOverRange(NetRow row, const std::vector<float>& at_three, const std::vector<float>& at_two,
                        const DimsVector& three_dims, const DimsVector& two_dims) {
    return row.Range(DataOf({2, 2}), DataOf({3, 2}))
        .Gives("out", three_dims, at_three)
        .Then(DataOf({4, 2}), KRNERR_INST_ERR)
        .Gives("out", three_dims, at_three)
        .Then(DataOf({2, 2}))
        .Gives("out", two_dims, at_two)
        .Then(DataOf({3, 2}))
        .Gives("out", three_dims, at_three);
}

// Instances made for a range of input dims beside layers the folder computes,
// and indices the folder computes from the dims. A shape step's check of
// the dims holds at the dims the instance runs at (made or reshaped to),
// not at the range's least dims, which the folder visits to learn the blobs'
// dims there; an index folded from the dims is checked against the dims it
// was folded for, and a refused reshape leaves it as it was.
std::vector<NetRow> RangeAndFoldedIndexRows() {
    const std::vector<float> rows_1_0 = {10.0f, 11.0f, 12.0f, 0.0f, 1.0f, 2.0f};
    // ScatterElements and Scatter along axis 0 alike: updates {-1, -2, -3}
    // written at rows 1, 0 and 1 of the columns.
    const auto along_rows = [](const std::string& name, const std::string& layer_class,
                               const std::vector<std::string>& layers,
                               const std::map<std::string, RawBuffer>& constants) {
        return NoRowCase{name,
                         layer_class,
                         {{"ix", {1, 3}}, {"upd", {1, 3}}},
                         layers,
                         constants,
                         {{"ix", {1.0f, 0.0f, 1.0f}}, {"upd", {-1.0f, -2.0f, -3.0f}}},
                         {0.0f, -2.0f, 2.0f, -1.0f, 11.0f, -3.0f, 20.0f, 21.0f, 22.0f, 30.0f, 31.0f, 32.0f},
                         {0.0f, -2.0f, 2.0f, -1.0f, 11.0f, -3.0f},
                         {4, 3},
                         {2, 3},
                         "indices of dims [1, 3] place 3 indices along dim 0 of data of dims [0, 3]"};
    };
    const std::vector<NoRowCase> no_row = {
        {"gather of fed indices beside the Shape of the data",
         "GatherLayer",
         {{"ix", {2}}},
         {"Gather zq7 2 1 data ix out 0 0 0", "Shape zq8 1 1 data sh"},
         {},
         {{"ix", {1.0f, 0.0f}}},
         rows_1_0,
         rows_1_0,
         {2, 3},
         {2, 3},
         "indices of dims [2] place 2 indices along dim 0 of data of dims [0, 3], which holds no element"},
        {"gather ND of fed tuples beside the Size of the data",
         "GatherNDLayer",
         {{"ix", {2, 2}}},
         {"GatherND zq7 2 1 data ix out 0", "Size zq8 1 1 data n"},
         {},
         {{"ix", {1.0f, 2.0f, 0.0f, 0.0f}}},
         {12.0f, 0.0f},
         {12.0f, 0.0f},
         {2},
         {2},
         "indices of dims [2, 2] place 2 indices along dim 0 of data of dims [0, 3]"},
        {"scatter ND of a fed row beside the Shape of the updates",
         "ScatterNDLayer",
         {{"ix", {1, 1}}, {"upd", {1, 3}}},
         {"ScatterND zq7 3 1 data ix upd out", "Shape zq8 1 1 upd sh"},
         {},
         {{"ix", {1.0f}}, {"upd", {-1.0f, -2.0f, -3.0f}}},
         {0.0f, 1.0f, 2.0f, -1.0f, -2.0f, -3.0f, 20.0f, 21.0f, 22.0f, 30.0f, 31.0f, 32.0f},
         {0.0f, 1.0f, 2.0f, -1.0f, -2.0f, -3.0f},
         {4, 3},
         {2, 3},
         "indices of dims [1, 1] place 1 index along dim 0 of data of dims [0, 3]"},
        along_rows("scatter elements of fed indices beside a Neg of a stored constant", "ScatterElementsLayer",
                   {"ScatterElements zq7 3 1 data ix upd out 0", "Neg zq8 1 1 k kn"},
                   {{"k", nimbo_test::FloatBuffer({1.5f, -2.0f}, {2})}}),
        along_rows("scatter of fed indices beside the Shape of the data", "ScatterLayer",
                   {"Scatter zq7 3 1 data ix upd out 0", "Shape zq8 1 1 data sh"}, {}),
    };
    std::vector<NetRow> rows;
    for (const NoRowCase& c : no_row) {
        rows.push_back(RangeDownToNoRow(c));
    }

    const std::vector<std::string> gather_last = {"Gather zq7 2 1 data last out 0 0 0"};
    const std::vector<NetRow> last_row = {
        LastRowRow("the last row at an index computed from the dims, made for 2 to 3 rows", gather_last, {1})
            .Range(DataOf({2, 2}), DataOf({3, 2}))
            .Gives("out", {1, 2}, {5.0f, 6.0f})
            .Then(DataOf({2, 2}))
            .Gives("out", {1, 2}, {3.0f, 4.0f})
            .Then(DataOf({3, 2}))
            .Gives("out", {1, 2}, {5.0f, 6.0f}),
        // Memory planned for three rows takes no fourth.
        LastRowRow("the last row at an index computed from the dims, made for 3 rows", gather_last, {1})
            .Gives("out", {1, 2}, {5.0f, 6.0f})
            .Then(DataOf({4, 2}), KRNERR_INST_ERR)
            .Gives("out", {1, 2}, {5.0f, 6.0f})
            .Then(DataOf({2, 2}))
            .Gives("out", {1, 2}, {3.0f, 4.0f})
            .Then(DataOf({3, 2}))
            .Gives("out", {1, 2}, {5.0f, 6.0f}),
        LastRowOverRange(LastRowRow("the last row at an index computed from the dims and cast to int8",
                                    {"Cast zq6 1 1 last l8 2", "Gather zq7 2 1 data l8 out 0 0 0"}, {1}),
                         {5.0f, 6.0f}, {3.0f, 4.0f}, {1, 2}, {1, 2}),
        LastRowOverRange(LastRowRow(kCpuOnly + "scatter ND into the last row at an index computed from the dims",
                                    {"ScatterND zq7 3 1 data last upd out"}, {1, 1}, " : upd 2 1 2 0")
                             .Input("upd", {-1.0f, -2.0f}),
                         {1.0f, 2.0f, 3.0f, 4.0f, -1.0f, -2.0f}, {1.0f, 2.0f, -1.0f, -2.0f}, {3, 2}, {2, 2}),
        // The index is folded for the network's Gather and read, in the same
        // folding run, by a Gather the folder computes: of the count of rows
        // less 1 from a Range of the rows, at every shape step.
        LastRowRow("the last row at an index computed from the dims, and the last of a range of the rows at it",
                   {"Range zq6 3 1 z n o r", "Gather zq9 2 1 r last lastv 0 0 0", "Gather zq7 2 1 data last out 0 0 0"},
                   {1}, "", "out lastv",
                   {{"z", nimbo_test::Int32Buffer({0}, {1})}, {"o", nimbo_test::Int32Buffer({1}, {1})}})
            .Range(DataOf({2, 2}), DataOf({3, 2}))
            .Gives("out", {1, 2}, {5.0f, 6.0f})
            .Gives("lastv", {1}, {2.0f})
            .Then(DataOf({2, 2}))
            .Gives("out", {1, 2}, {3.0f, 4.0f})
            .Gives("lastv", {1}, {1.0f})
            .Then(DataOf({3, 2}))
            .Gives("out", {1, 2}, {5.0f, 6.0f})
            .Gives("lastv", {1}, {2.0f}),
    };
    rows.insert(rows.end(), last_row.begin(), last_row.end());
    return rows;
}

}  // namespace

// Network outputs whose values are known before the forward: computed from
// the input dims (a Shape and what follows from it) or from constants alone.
// The constant folder computes them on the CPU device and no device runs
// their layers, yet every device delivers them with their dims and values,
// also after a reshape; a Shape or a folded output another layer reads too,
// which each device reloads at every reshape, whatever its dims become.
// Dims taken from values that arrive with the forward are refused by the
// layer, when the instance is made.
std::vector<NetRow> KnownAheadRows() {
    const std::map<std::string, RawBuffer> dims_2x3 = {{"k", nimbo_test::Int32Buffer({2, 3}, {2})}};
    std::vector<NetRow> rows = {
        Own("Shape as an output", "data 5 1 2 3 4 5 0", "out", {"Shape zq7 1 1 data out"})
            .Range(DataOf({1, 2, 3, 4, 5}), DataOf({2, 3, 4, 5, 6}))
            .Then(DataOf({1, 2, 3, 4, 5}))
            .Then(DataOf({2, 2, 3, 5, 6})),
        Own("Shape cast to float as an output", "data 4 1 3 2 2 0", "out",
            {"Shape sh 1 1 data s", "Cast c 1 1 s out 0"})
            .Range(DataOf({1, 3, 2, 2}), DataOf({1, 3, 4, 5}))
            .Then(DataOf({1, 3, 2, 2})),
        Own("Shape as an output read by a Reshape", "data 4 1 3 2 2 0", "s out",
            {"Shape sh 1 1 data s", "Reshape r 2 1 data s out 0 0 0 0"}),
        Own("ConstantOfShape of a constant", "data 4 1 3 2 2 0", "out", {"ConstantOfShape cos 1 1 k out"}, dims_2x3,
            1, Fill("cos", 1.5f)),
        Own("ConstantOfShape of a Shape", "data 2 2 3 0", "out",
            {"Shape sh 1 1 data s", "ConstantOfShape cos 1 1 s out"}, {}, 1, Fill("cos", -2.0f))
            .Range(DataOf({1, 1}), DataOf({2, 3}))
            .Then(DataOf({1, 3})),
        Own("Range of float constants", "data 4 1 3 2 2 0", "out", {"Range r 3 1 a b c out"},
            RangeOf(0.5f, 3.0f, 0.5f)),
        Own("Range of int32 constants", "data 4 1 3 2 2 0", "out", {"Range r 3 1 a b c out"},
            {{"a", nimbo_test::Int32Buffer({10}, {1})},
             {"b", nimbo_test::Int32Buffer({0}, {1})},
             {"c", nimbo_test::Int32Buffer({-3}, {1})}}),
        Own("Range of constants added to the input", "data 4 1 2 3 5 0", "out",
            {"Range r 3 1 a b c o", "Add ad 2 1 data o out -1"}, RangeOf(0.0f, 5.0f, 1.0f)),
        Own("Expand of a constant to a Shape", "data 3 2 3 4 0", "out",
            {"Shape sh 1 1 data s", "Expand e 2 1 k s out 0"}, {{"k", nimbo_test::FloatBuffer({7.0f}, {1})}})
            .Range(DataOf({1, 1, 4}), DataOf({2, 3, 4}))
            .Then(DataOf({1, 1, 4})),
        Own("sum of constants as an output and added to the input", "data 4 1 3 2 2 0", "o out",
            {"Add k 2 1 k1 k2 o -1", "Add ad 2 1 data o out -1"},
            {{"k1", nimbo_test::FloatBuffer({1.0f, 2.0f, 3.0f}, {1, 3, 1, 1})},
             {"k2", nimbo_test::FloatBuffer({10.0f, 20.0f, 30.0f}, {1, 3, 1, 1})}}),
        // Data the folder computes (a product of constants) at indices fed in:
        // the output holds the data's float values, where it took the int32
        // type of the indices, the first input that changes, and gave the
        // float's bits (1.04e9 for 0.1714).
        Own(kCpuOnly + "GatherND of data the folder computes at indices fed in", "in1 2 1 1 3", "out",
            {"Mul l0 2 1 k k m -1", "GatherND l1 2 1 m in1 out 0"},
            {{"k", nimbo_test::FloatBuffer({0.9453125f, -1.4609375f, -0.4140625f, -1.8046875f}, {4})}})
            .Input("in1", {2})
            .Gives("out", {1}, {0.171447754f}),
        // A k the folder computes from the dims (2, over the record's 1): the
        // folding run's TopK takes it before the folded Size of its values
        // counts them, which it counted at the record's k (2, not 4).
        Own(kCpuOnly + "Size of the values of a TopK whose k follows the dims", "data 2 2 2 0", "size idx",
            {"Shape sh 1 1 data s", "Gather g 2 1 s k1 d 0 0 0", "Cast c 1 1 d k 3",
             "TopK tk 2 2 data k vals idx 0 0 1 1", "Size sz 1 1 vals size"},
            {{"k1", nimbo_test::Int32Buffer({1}, {1})}})
            .Input("data", {0.6328125f, 1.515625f, -0.296875f, 0.078125f})
            .Gives("size", {1}, {4})
            .Gives("idx", {2, 2}, {1, 1, 0, 0}),
        // An operand the folder computes from the dims, of as many values as
        // the input's last dim: each device reloads it at every reshape, as it
        // shrinks and grows (Metal refused it at half its element count, the
        // reshape back to the model's dims too).
        Own("add of a folded operand of the last dim's length", "data 2 4 1 0", "out",
            {"Shape sh 1 1 data s", "Gather g 1 1 s n 0 0 1", "ConstantOfShape cos 1 1 n c",
             "Add zq9 2 1 data c out -1"},
            {}, 2,
            [](Serializer& s) {
                LastOfShape(s);
                Fill("cos", 1.5f)(s);
            })
            .Range(DataOf({4, 1}), DataOf({4, 4}))
            .Then(DataOf({4, 2}))
            .Then(DataOf({4, 1}))
            .Then(DataOf({4, 4}))
            .Then(DataOf({4, 2}))
            .Then(DataOf({4, 3}))
            .Then(DataOf({4, 1}))
            .DimsNotPacked("which this format cannot hold"),
        // One of the input's own dims: of as many values, laid out otherwise.
        Own("add of a folded operand of the input's dims", "data 2 2 3 0", "out",
            {"Shape sh 1 1 data s", "ConstantOfShape cos 1 1 s c", "Add op 2 1 data c out -1"}, {}, 1,
            Fill("cos", 1.5f))
            .Range(DataOf({1, 2}), DataOf({3, 3}))
            .Then(DataOf({3, 2}))
            .Then(DataOf({2, 3}))
            .Then(DataOf({1, 2}))
            .Then(DataOf({2, 3})),
        // Folded data a device loads plain (a gather's): each row counts
        // 0 .. W - 1, so a row read at the old dims gives other values.
        Own("gather of folded data of the input's dims", "data 2 2 3 0 : idx 1 1 3", "out",
            {"Shape sh 1 1 data s", "Gather g 1 1 s n 0 0 1", "Range r 3 1 a n d rr", "Cast cf 1 1 rr rf 0",
             "Expand e 2 1 rf s ex 0", "Gather op 2 1 ex idx out 1 0 0"},
            {{"a", nimbo_test::Int32Buffer({0}, {1})}, {"d", nimbo_test::Int32Buffer({1}, {1})}}, 1, LastOfShape)
            .Input("idx", {1})
            .Range(DataOf({1, 2}), DataOf({3, 3}))
            .Then(DataOf({3, 2}))
            .Then(DataOf({2, 3}))
            .Then(DataOf({1, 2}))
            .Then(DataOf({2, 3})),
        // A Size follows the dims alone, as a Shape does: the folder computes
        // it, and a k or a limit it gives is known before the forward.
        Own("Size as an output", "data 3 2 3 4 0", "out", {"Size zq7 1 1 data out"})
            .Range(DataOf({1, 1, 4}), DataOf({2, 3, 4}))
            .Then(DataOf({1, 3, 4})),
        Own(kCpuOnly + "TopK of a k from a Size", "data 2 2 3 0", "out ix",
            {"Size zq5 1 1 data k", "TopK zq7 2 2 data k out ix 0 1 1"})
            .Range(DataOf({1, 3}), DataOf({2, 3}))
            .Then(DataOf({1, 3})),
        Own("Range to a limit from a Size", "data 2 2 3 0", "out", {"Size zq5 1 1 data n", "Range zq7 3 1 z n o out"},
            {{"z", nimbo_test::Int32Buffer({0}, {1})}, {"o", nimbo_test::Int32Buffer({1}, {1})}})
            .Range(DataOf({1, 2}), DataOf({2, 3}))
            .Then(DataOf({1, 2})),
        // A layer of constants alone computes as it does of an input: its
        // bounds and exponent are its inputs' (the folder ran it with its
        // record's, [-1, 0.25, -1] and [0.25, 2.25]).
        Own("Clip of a constant to a constant lower bound", "data 1 3 0", "out", {"Clip zq7 2 1 k lo out -1 0.25"},
            {{"k", nimbo_test::FloatBuffer({-1.5f, 0.25f, -1.25f}, {3})}, {"lo", nimbo_test::FloatBuffer({-0.5f}, {1})}})
            .Gives("out", {3}, {-0.5f, 0.25f, -0.5f}),
        // A bound of several values, stored or folded, is its first value.
        Own("Clip to a lower bound of two values", "data 1 4 0", "out", {"Clip zq7 2 1 data lo out -1 3"},
            {{"lo", nimbo_test::FloatBuffer({0.5f, -3.0f}, {2})}})
            .Input("data", {-1.0f, 0.25f, 2.0f, 5.0f})
            .Gives("out", {4}, {0.5f, 0.5f, 2.0f, 3.0f}),
        Own("Clip to a lower bound of a ConstantOfShape of the data's dims", "data 2 2 2 0", "out",
            {"Shape sh 1 1 data s", "ConstantOfShape cos 1 1 s lo", "Clip zq7 2 1 data lo out -1 3"}, {}, 1,
            Fill("cos", 0.5f))
            .Input("data", {-1.0f, 0.25f, 2.0f, 5.0f})
            .Gives("out", {2, 2}, {0.5f, 0.5f, 2.0f, 3.0f})
            .Then(DataOf({1, 2}))
            .Gives("out", {1, 2}, {0.5f, 0.5f})
            .Then(DataOf({2, 2}))
            .Gives("out", {2, 2}, {0.5f, 0.5f, 2.0f, 3.0f}),
        // The upper bound is the data's dim 0: 3, then 2 after the reshape.
        Own("Clip to an upper bound of the data's dims", "data 2 3 2 0", "out",
            {"Shape sh 1 1 data s", "Cast c 1 1 s hi 0", "Clip zq7 3 1 data lo hi out -1 9"},
            {{"lo", nimbo_test::FloatBuffer({-0.5f}, {1})}})
            .Input("data", {-1.0f, 0.25f, 2.0f, 5.0f, 2.5f, 3.5f})
            .Gives("out", {3, 2}, {-0.5f, 0.25f, 2.0f, 3.0f, 2.5f, 3.0f})
            .Then(DataOf({2, 2}))
            .Gives("out", {2, 2}, {-0.5f, 0.25f, 2.0f, 2.0f})
            .Then(DataOf({3, 2}))
            .Gives("out", {3, 2}, {-0.5f, 0.25f, 2.0f, 3.0f, 2.5f, 3.0f}),
        Own("Power of a constant to a constant exponent", "data 1 2 0", "out", {"Power zq7 2 1 k e out 2 1 1"},
            {{"k", nimbo_test::FloatBuffer({-1.5f, 0.5f}, {2})}, {"e", nimbo_test::FloatBuffer({3.0f}, {1})}})
            .Gives("out", {2}, {-0.125f, 3.375f}),
        Own("Power of an input to a constant exponent", "data 1 2 0", "out", {"Power zq7 2 1 data e out 2 1 1"},
            {{"e", nimbo_test::FloatBuffer({3.0f}, {1})}})
            .Input("data", {-1.5f, 0.5f})
            .Gives("out", {2}, {-0.125f, 3.375f}),
        // A k of constants alone (a dim of a constant, less one) is known to
        // the TopK, and to the Size of its values, from the first forward on
        // (10, the whole axis, until a reshape).
        Own(kCpuOnly + "Size of the values of a TopK whose k follows a constant's dims", "data 2 2 5 0", "size idx",
            {"Shape sh 1 1 c s", "Gather g 2 1 s k1 d 0 0 0", "Sub sb 2 1 d one k -1",
             "TopK tk 2 2 data k vals idx 1 1 1", "Size sz 1 1 vals size"},
            {{"c", nimbo_test::FloatBuffer(std::vector<float>(10, 0.5f), {2, 5})},
             {"k1", nimbo_test::Int32Buffer({1}, {1})},
             {"one", nimbo_test::Int32Buffer({1}, {1})}})
            .Range(DataOf({2, 4}), DataOf({2, 5}))
            .Gives("size", {1}, {8})
            .Then(DataOf({2, 4}))
            .Gives("size", {1}, {8})
            .Then(DataOf({2, 5}))
            .Gives("size", {1}, {8}),
        // A k of constants alone below 1 keeps no value: refused as the
        // layer refuses it of an input (the folder kept the whole axis).
        Own("TopK of a constant with a constant k of 0", "data 1 3 0", "v i", {"TopK zq7 2 2 c k v i 0 1 1"},
            {{"c", nimbo_test::FloatBuffer({0.5f, -1.5f, 2.0f}, {3})}, {"k", nimbo_test::Int32Buffer({0}, {1})}})
            .Refused(KRNERR_PARAM_ERR, "k 0 is below 1"),
        // A model keeps no dims for a constant of no bytes: it holds no
        // element (dims [0]), and a one-input layer of it computes an empty
        // output without reading it (the folder's kernels read its null
        // buffer, and crashed).
        Own("Neg of a constant of no element", "data 1 3 0", "out", {"Neg zq7 1 1 e out"},
            {{"e", nimbo_test::FloatBuffer({}, {0})}})
            .Gives("out", {0}),
        Own("Cast of a constant of no element", "data 1 3 0", "out", {"Cast zq7 1 1 e out 0"},
            {{"e", nimbo_test::FloatBuffer({}, {2, 0})}})
            .Gives("out", {0}),
        // ... and a reshape of it to one element is refused as that of an
        // input of no element is.
        Own("Reshape of a constant of no element", "data 1 3 0", "out", {"Reshape zq7 1 1 e out 0 -1 1 1 0"},
            {{"e", nimbo_test::FloatBuffer({}, {0})}})
            .Refused(KRNERR_PARAM_ERR, "layer zq7 (Reshape): Error: reshape element count mismatch"),
        // The folding run slices a constant to no position, of its rank, and
        // copies nothing; a normal run refuses a slice of no position.
        Own("strided slice v2 of no position of a constant, concatenated", "data 1 3 0", "out",
            {"StridedSliceV2 zq7 1 1 k s 1 2147483647 1 4 1 0 1 4", "Concat c 2 1 data s out 0"},
            {{"k", nimbo_test::FloatBuffer({1.0f, 2.0f, 3.0f, 4.0f}, {4})}})
            .Input("data", {0.5f, -1.5f, 2.0f})
            .Gives("out", {3}, {0.5f, -1.5f, 2.0f}),
        // Shape arithmetic on a shape's values sliced to nothing: [1:1] of
        // {2, 12, 7}, joined with {2, 12}, is the shape of a Reshape.
        Own("reshape to a stored shape sliced to nothing and joined with another", "data 3 2 3 4 0", "out",
            {"StridedSliceV2 zq7 1 1 k s 1 1 1 1 1 0 1 1", "Concat c 2 1 s t d 0", "Reshape r 2 1 data d out 0 0 0 0"},
            {{"k", nimbo_test::Int32Buffer({2, 12, 7}, {3})}, {"t", nimbo_test::Int32Buffer({2, 12}, {2})}})
            .Gives("out", {2, 12}),
        Own("strided slice v2 of no position of an input", "data 1 4 0", "out",
            {"StridedSliceV2 zq7 1 1 data out 1 2147483647 1 4 1 0 1 4"})
            .Refused(KRNERR_PARAM_ERR, "layer zq7 (StridedSliceV2): StrideSliceV2Layer param is invalid"),
        // The network never makes a layer the folder computes: its shape step
        // refuses dims folded from the network's as it refuses an input's,
        // where the folder computed it at dims it had no value for.
        Own("Flatten of a Size at an axis beyond its one dim", "data 4 1 3 1 4 0", "out",
            {"Size zq5 1 1 data n", "Flatten zq7 1 1 n out 3"})
            .Refused(KRNERR_PARAM_ERR, "layer zq7 (Flatten): flatten param size error"),
        Own("Concat of a Shape and a Size along an axis beyond their one dim", "data 4 1 3 1 4 0", "out",
            {"Shape sh 1 1 data s", "Size zq5 1 1 data n", "Concat zq7 2 1 s n out 1"})
            .Refused(KRNERR_PARAM_ERR, "layer zq7 (Concat): ConcatLayer axis is invalid"),
        // The dims of no element whose product, a 0 counting as 1, leaves int
        // are refused naming the layer, as those of any layer (the folder's
        // publishing refused them naming nothing).
        Own("ConstantOfShape of no element whose other dims leave int", "data 1 3 0", "out",
            {"ConstantOfShape cos 1 1 k out"}, {{"k", nimbo_test::Int32Buffer({2147483647, 4, 0, 1, 0}, {5})}}, 1,
            Fill("cos", 6.0f))
            .Refused(KRNERR_INST_ERR, "layer cos: output out is too large: blob memory size overflow"),
        // A k counted from a constant is known to every shape step after the
        // TopK: the Shape of its values (the count went unpublished, a Size
        // of a constant having a change status no step knew, and the Shape
        // kept the whole axis, 5).
        Own(kCpuOnly + "Shape of the values of a TopK whose k is the Size of a constant", "data 2 2 5 0", "v sz",
            {"Size zqa 1 1 c kk", "TopK zq7 2 2 data kk v idx -1 1 1 -1", "Shape zq8 1 1 v sz"},
            {{"c", nimbo_test::FloatBuffer({0.5f, 1.5f, -2.0f}, {3})}})
            .Range(DataOf({1, 5}), DataOf({2, 5}))
            .Input("data", {0.5f, 2.0f, -1.0f, 3.0f, 1.5f, -2.0f, 0.0f, 4.0f, 1.0f, -3.0f})
            .Gives("v", {2, 3}, {3.0f, 2.0f, 1.5f, 4.0f, 1.0f, 0.0f})
            .Gives("sz", {2}, {2, 3})
            .Then(DataOf({1, 5}))
            .Gives("v", {1, 3}, {3.0f, 2.0f, 1.5f})
            .Gives("sz", {2}, {1, 3})
            .Then(DataOf({2, 5}))
            .Gives("sz", {2}, {2, 3}),
        // The folder casts a constant to bfloat16 as a device computes the
        // cast at float precision, a float holding the truncated values (it
        // refused a float to bfloat16, a stored bfloat16 constant being held
        // as float).
        Own("nearest Upsample by stored bfloat16 scales cast to bfloat16", "data 4 1 1 1 2 0", "out",
            {"Cast zq5 1 1 k sc 4", "Upsample zq7 2 1 data sc out 1 1 1 0"},
            {{"k", nimbo_test::BufferOf(DATA_TYPE_BFP16, {1.0f, 1.0f, 2.0f, 2.0f}, {4})}})
            .Input("data", {0.5f, -1.5f})
            .Gives("out", {1, 1, 2, 4}, {0.5f, 0.5f, -1.5f, -1.5f, 0.5f, 0.5f, -1.5f, -1.5f}),
        // 1.3 truncated to bfloat16 is 1.296875; to the nearest half, 1.2998046875.
        Own("add of data and a float constant cast to bfloat16 and to half", "data 1 2 0", "out",
            {"Cast zq5 1 1 k kb 4", "Cast zq6 1 1 k kh 1", "Add zq7 2 1 kb kh ks -1", "Add zq8 2 1 data ks out -1"},
            {{"k", nimbo_test::FloatBuffer({1.3f, -1.3f}, {2})}})
            .Input("data", {0.5f, 1.0f})
            .Gives("out", {2}, {0.5f + 1.296875f + 1.2998046875f, 1.0f - 1.296875f - 1.2998046875f}),
        // An int8 output would need scales no folded value has.
        Own("Shape cast to int8 as an output", "data 4 1 3 2 2 0", "out",
            {"Shape sh 1 1 data s", "Cast c 1 1 s out 2"})
            .Refused(KRNERR_PARAM_ERR,
                     "output out of layer c (Cast) holds int8 values, where an output known before the forward is "
                     "float or int32"),
        Own("ConstantOfShape of a network input", "data 1 2 3", "out", {"ConstantOfShape cos 1 1 data out"}, {}, 1,
            Fill("cos", 1.0f))
            .Refused(KRNERR_PARAM_ERR,
                     "layer cos (ConstantOfShape) takes its output dims from the values of blob data, which change "
                     "with every forward"),
        // The record holds one element of the fill value; none filled
        // nothing (at dims {0} the CPU device gave an empty output), two
        // failed at the forward.
        Own("ConstantOfShape of a fill value of no element", "data 4 1 3 2 2 0", "out",
            {"ConstantOfShape cos 1 1 k out"}, dims_2x3, 1, Fill("cos", {}, {1}))
            .Refused(KRNERR_PARAM_ERR, "layer cos (ConstantOfShape) stores a fill value of 0 bytes, not one float element"),
        Own("ConstantOfShape to no element of a fill value of no element", "data 4 1 3 2 2 0", "out",
            {"ConstantOfShape cos 1 1 k out"}, {{"k", nimbo_test::Int32Buffer({0}, {1})}}, 1, Fill("cos", {}, {1}))
            .Refused(KRNERR_PARAM_ERR, "layer cos (ConstantOfShape) stores a fill value of 0 bytes, not one float element"),
        Own("ConstantOfShape of a fill value of two elements", "data 4 1 3 2 2 0", "out",
            {"ConstantOfShape cos 1 1 k out"}, dims_2x3, 1, Fill("cos", {1.0f, 2.0f}, {2}))
            .Refused(KRNERR_PARAM_ERR, "layer cos (ConstantOfShape) stores a fill value of 8 bytes, not one float element"),
        Own("Range of a network input", "data 1 1 0", "out", {"Range r 3 1 a data c out"},
            {{"a", nimbo_test::FloatBuffer({0.0f}, {1})}, {"c", nimbo_test::FloatBuffer({1.0f}, {1})}})
            .Refused(KRNERR_PARAM_ERR,
                     "layer r (Range) takes its output dims from the values of blob data, which change with every "
                     "forward"),
        // The folder computes a layer of constants alone as the network
        // would, and refuses one that computes an element from an input of
        // none (a dot product of two empty vectors, no dims: one element),
        // as it refuses the layer fed a network input of dims [0].
        Own("MatMul of two constants of no element", "data 1 3 0", "out", {"MatMul zq7 2 1 e f out -1"},
            {{"e", nimbo_test::FloatBuffer({}, {0})}, {"f", nimbo_test::FloatBuffer({}, {0})}})
            .Refused(KRNERR_PARAM_ERR, "layer zq7 (MatMul) has no values to compute from: blob e holds no element"),
        // (The packed and Metal devices name the input's copy in their
        // layout, data_0_layout_reformat.)
        Own("MatMul of an input of no element by a constant of none", "data 1 0 0", "out",
            {"MatMul zq7 2 1 data f out -1"}, {{"f", nimbo_test::FloatBuffer({}, {0})}})
            .Refused(KRNERR_PARAM_ERR, "layer zq7 (MatMul) has no values to compute from: blob data"),
        // A stored constant named as an output gives its stored dims and
        // values on every device, whoever reads it: a layer the folder
        // computes (no blob of the device held it: 0x0 and 0x20 failed to
        // give it, 0x1010 refused it as a network input), one the device runs
        // (0x20 and 0x1010 gave the copy the Add loaded, of dims [1, 1, 1,
        // 3]), both, or none (refused, naming no blob). data - k, (data - k)
        // * k and data + k, by hand.
        Own("stored constant as an output, read by a layer the folder computes", "data 1 3 0", "out k",
            {"Neg zq4 1 1 k kn", "Add zq5 2 1 data kn out -1"}, StoredK())
            .Input("data", {1.0f, 2.0f, 3.0f})
            .Gives("out", {3}, {-0.5f, 4.0f, 2.75f})
            .Gives("k", {3}, {1.5f, -2.0f, 0.25f}),
        Own("stored constant as an output, read by a layer the device runs", "data 4 1 2 1 3 0", "out k",
            {"Add a 2 1 data k out -1"}, StoredK())
            .Input("data", {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f})
            .Gives("out", {1, 2, 1, 3}, {2.5f, 0.0f, 3.25f, 5.5f, 3.0f, 6.25f})
            .Gives("k", {3}, {1.5f, -2.0f, 0.25f}),
        // Reshaped down, refused past the planned memory, and back.
        Own("stored constant as an output, read by a layer the folder computes and one the device runs",
            "data 2 2 3 0", "out k", {"Neg zq4 1 1 k kn", "Add zq5 2 1 data kn o1 -1", "Mul zq6 2 1 o1 k out -1"},
            StoredK())
            .Range(DataOf({1, 3}), DataOf({2, 3}))
            .Input("data", {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f})
            .Gives("out", {2, 3}, {-0.75f, -8.0f, 0.6875f, 3.75f, -14.0f, 1.4375f})
            .Gives("k", {3}, {1.5f, -2.0f, 0.25f})
            .Then(DataOf({1, 3}))
            .Gives("out", {1, 3}, {-0.75f, -8.0f, 0.6875f})
            .Gives("k", {3}, {1.5f, -2.0f, 0.25f})
            .Then(DataOf({3, 3}), KRNERR_INST_ERR)
            .Gives("k", {3}, {1.5f, -2.0f, 0.25f})
            .Then(DataOf({2, 3}))
            .Gives("out", {2, 3}, {-0.75f, -8.0f, 0.6875f, 3.75f, -14.0f, 1.4375f})
            .Gives("k", {3}, {1.5f, -2.0f, 0.25f}),
        Own("stored constant of one value and no dims as an output, read by no layer", "data 1 3 0", "out k",
            {"Neg zq4 1 1 data out"}, {{"k", nimbo_test::FloatBuffer({2.5f}, {})}})
            .Input("data", {1.0f, 2.0f, 3.0f})
            .Gives("out", {3}, {-1.0f, -2.0f, -3.0f})
            .Gives("k", {}, {2.5f}),
        // The host reads as many elements as the dims hold.
        Own("stored constant of fewer bytes than its dims hold as an output", "data 1 3 0", "out k",
            {"Neg zq4 1 1 data out"}, StoredK({5}))
            .Refused(KRNERR_PARAM_ERR,
                     "stored constant k, a network output, holds 12 bytes, which are not float elements of its dims "
                     "[5]"),
        Own("stored constant of a type no converter gives as an output", "data 1 3 0", "out k",
            {"Neg zq4 1 1 data out"},
            {{"k", [] {
                  RawBuffer k = nimbo_test::FloatBuffer({1.5f, -2.0f, 0.25f}, {3});
                  k.SetDataType(static_cast<DataType>(6));
                  return k;
              }()}})
            .Refused(KRNERR_PARAM_ERR,
                     "stored constant k is an output of type 6, which no converter of device 0x0 gives to a host mat"),
    };
    const std::vector<NetRow> ranges = RangeAndFoldedIndexRows();
    rows.insert(rows.end(), ranges.begin(), ranges.end());
    return rows;
}

}  // namespace cross_device
}  // namespace krni
