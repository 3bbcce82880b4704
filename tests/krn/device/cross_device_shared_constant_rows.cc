#include <functional>
#include <string>
#include <vector>

#include "cross_device_rows.h"
#include "krn/utils/string_format.h"
#include "support/own_model.h"
#include "support/test_values.h"

namespace krni {
namespace cross_device {

namespace {

using nimbo_test::OwnConstant;

// An own-format model of the layers over the inputs, with the weight records
// `records` writes (`count` of them) and then the constants section.
NetRow OwnModelRow(const std::string& name, const std::string& inputs, const std::string& outputs,
                   const std::vector<std::string>& layers, const std::vector<OwnConstant>& constants, int count = 0,
                   const std::function<void(Serializer&)>& records = nullptr) {
    NetRow row(name, nimbo_test::OwnDescription("1 3 1 4206624772", inputs, outputs, layers),
               nimbo_test::OwnModel(count, [=](Serializer& s) {
                   if (records) {
                       records(s);
                   }
                   nimbo_test::PutConstants(s, constants);
               }));
    row.model_type = MODEL_TYPE_KRN;
    return row;
}

// The weight record of an Add of one constant value, layer "half".
void PutAddHalf(Serializer& s) {
    nimbo_test::PutLayerHeader(s, "Add", "half");
    nimbo_test::PutFloatBuffer(s, {0.5f}, {1});
}

}  // namespace

// A constant of the model read by several layers, each of which a device may
// load its own way: an element-wise operand at its output's rank, packed in
// channel blocks or plain, in bfloat16 or float, or a host copy of a shape.
// Every reader reads the constant as it loaded it, whatever the others did,
// in either order.
std::vector<NetRow> SharedConstantRows() {
    const OwnConstant k{"k", nimbo_test::RandomFloats(12, 97), {3, 4}};
    const std::string data_and_y = "data 4 1 2 3 4 0 : y 2 3 4 0";
    const std::string at_rank_4 = "Sub op 2 1 data k o1";
    const std::string at_rank_2 = "Add same 2 1 y k o2";
    const std::string plus_half = "Add half 1 1 o1 out 1";
    const auto batch_of = [](int batch) { return InputShapesMap{{"data", {batch, 2, 3, 4}}, {"y", {3, 4}}}; };
    // A matrix product reads the constant plain, in float only.
    const OwnConstant square{"k", nimbo_test::RandomFloats(16, 101), {4, 4}};
    const std::string product = "MatMul mm 2 1 y k o2";
    // A gather of its rows, by indices the network is given, reads the
    // constant plain and of its own type (not the indices'): five columns
    // are laid out otherwise in channel blocks.
    const OwnConstant five{"k", nimbo_test::RandomFloats(15, 103), {3, 5}};
    const std::string data_and_indices = "data 4 1 2 3 5 0 : idx 1 3 3";
    const std::string gather = "Gather g 2 1 k idx o2 0 0 0";
    const std::vector<float> indices = {2.0f, 0.0f, 2.0f};
    // A shape read by two reshapes: each finds its target by the constant's
    // name, which the copy made for the other must not take away.
    const OwnConstant shape{"s", {1.0f, 4.0f, 3.0f, 2.0f}, {4}, DATA_TYPE_INT32};
    // The versions of the second format whose records hold no dims refuse
    // a constant of dims, naming its first reader.
    const auto first_reader = [](const std::string& layer, const OwnConstant& constant) {
        return "layer " + layer + " reads the constant \"" + constant.name + "\" of dims " + DimsToString(constant.dims);
    };
    return {
        OwnModelRow("shape constant read by two reshapes", "data 4 1 2 3 4 0 : y 1 24 0", "out o2",
                    {"Reshape r1 2 1 data s o1 0 0 0 0", "Reshape r2 2 1 y s o2 0 0 0 0", plus_half}, {shape}, 1,
                    PutAddHalf)
            .DimsNotPacked(first_reader("r1 (Reshape)", shape)),
        OwnModelRow("constant read at rank 4, then at rank 2", data_and_y, "out o2",
                    {at_rank_4, at_rank_2, plus_half}, {k}, 1, PutAddHalf)
            .Range(batch_of(1), batch_of(2))
            .Then(batch_of(1))
            .DimsNotPacked(first_reader("op (Sub)", k)),
        OwnModelRow("constant read at rank 2, then at rank 4", data_and_y, "out o2",
                    {at_rank_2, at_rank_4, plus_half}, {k}, 1, PutAddHalf)
            .DimsNotPacked(first_reader("same (Add)", k)),
        OwnModelRow("constant read by a difference, then a matrix product", "data 4 1 2 4 4 0 : y 2 3 4 0", "out o2",
                    {at_rank_4, product, plus_half}, {square}, 1, PutAddHalf)
            .DimsNotPacked(first_reader("op (Sub)", square)),
        OwnModelRow("constant read by a matrix product, then a difference", "data 4 1 2 4 4 0 : y 2 3 4 0", "out o2",
                    {product, at_rank_4, plus_half}, {square}, 1, PutAddHalf)
            .DimsNotPacked(first_reader("mm (MatMul)", square)),
        OwnModelRow("constant read by a gather, then a difference", data_and_indices, "out o2",
                    {gather, at_rank_4, plus_half}, {five}, 1, PutAddHalf)
            .Input("idx", indices)
            .DimsNotPacked(first_reader("g (Gather)", five)),
        OwnModelRow("constant read by a difference, then a gather", data_and_indices, "out o2",
                    {at_rank_4, gather, plus_half}, {five}, 1, PutAddHalf)
            .Input("idx", indices)
            .DimsNotPacked(first_reader("op (Sub)", five)),
    };
}

}  // namespace cross_device
}  // namespace krni
