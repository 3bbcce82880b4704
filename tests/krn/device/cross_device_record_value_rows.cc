#include <string>
#include <vector>

#include "cross_device_rows.h"
#include "support/own_model.h"

namespace krni {
namespace cross_device {

namespace {

// The refusal of a value the kind reads into its record, fed in with every
// forward.
std::string ReadsChangingValues(const std::string& layer, const std::string& blob) {
    return "layer " + layer + " reads the values of blob " + blob +
           " when the instance is made or reshaped, but they change with every forward";
}

// The refusal of a constant of a type the kind does not read into its record.
std::string ReadsAnotherType(const std::string& layer, const std::string& blob, const std::string& types,
                             const std::string& held) {
    return "layer " + layer + " reads the values of blob " + blob + " as " + types + ", and it holds " + held;
}

const char kWhole[] = "int32 or int64";

}  // namespace

// Values a kind reads from an input into its record. Fed in with every
// forward, every device made the instance and computed with the record's own
// values: they are refused when the instance is made, naming the layer and
// the blob. Computed from the dims (a folded Shape -> Cast chain), the CPU
// device kept the first dims' values after a reshape: each reshape reads
// them again. A constant of a type the kind does not read is read by value
// or refused when the instance is made, naming the layer and the blob. The
// outputs are held to hand values of the kind's rule.
std::vector<NetRow> RecordValueRows() {
    return {
        // A shape fed (4, 6): the record's {0, -1} gave dims {2, 12}.
        OwnNetRow("Reshape to a shape fed in", {{"data", {2, 3, 4}}, {"shp", {2}, DATA_TYPE_INT32}}, "out",
                  {"Reshape zq7 2 1 data shp out 0 -1 2 0 -1 0"})
            .Input("shp", {4, 6})
            .Refused(KRNERR_PARAM_ERR, ReadsChangingValues("zq7 (Reshape)", "shp")),
        // A lower bound fed -0.064: the record's -1 returned the input.
        OwnModelRow("Clip by a lower bound fed in", "data 1 6 0 : lo 1 1 0", "out",
                    {"Clip zq7 3 1 data lo hi out -1 1"}, {{"hi", nimbo_test::FloatBuffer({1.0f}, {1})}})
            .Input("lo", {-0.064f})
            .Refused(KRNERR_PARAM_ERR, ReadsChangingValues("zq7 (Clip)", "lo")),
        // An exponent fed 0.468: the record's 2 gave (x + 1)^2.
        OwnNetRow("Power of an exponent fed in", {{"data", {3}}, {"e", {1}}}, "out",
                  {"Power zq7 2 1 data e out 2 1 1"})
            .Input("e", {0.468f})
            .Refused(KRNERR_PARAM_ERR, ReadsChangingValues("zq7 (Power)", "e")),
        // (x + 1)^e with e the input's length: 3, then 2 after the reshape
        // (the CPU device kept 3), then 3 again.
        OwnNetRow("Power of an exponent from the dims", {{"data", {3}}}, "out",
                  {"Shape zq5 1 1 data s", "Cast zq6 1 1 s e 0", "Power zq7 2 1 data e out 1 1 1"})
            .Input("data", {0.5f, -0.5f, 1.0f})
            .Gives("out", {3}, {3.375f, 0.125f, 8.0f})
            .Then(DataDims({2}))
            .Gives("out", {2}, {2.25f, 0.25f})
            .Then(DataDims({3}))
            .Gives("out", {3}, {3.375f, 0.125f, 8.0f}),
        // Clipped to [-1, 0.1 x the input's length]: 0.3, then 0.2 after the
        // reshape (the CPU device kept 0.3).
        OwnModelRow("Clip by a bound from the dims", "data 1 3 0", "out",
                    {"Shape zq5 1 1 data s", "Cast zq6 1 1 s n 0", "Mul zq7 2 1 n k hi -1",
                     "Clip zq8 3 1 data lo hi out -1 1"},
                    {{"k", nimbo_test::FloatBuffer({0.1f}, {1})}, {"lo", nimbo_test::FloatBuffer({-1.0f}, {1})}})
            .DimsNotPacked("reads the constant")
            .Input("data", {0.25f, 0.5f, -2.0f})
            .Gives("out", {3}, {0.25f, 0.3f, -1.0f})
            .Then(DataDims({2}))
            .Gives("out", {2}, {0.2f, 0.2f})
            .Then(DataDims({3}))
            .Gives("out", {3}, {0.25f, 0.3f, -1.0f}),
        // Bilinear by scales (1, W / 4) from the dims, align_corners -1: the
        // corners align where a scale shrinks. Width 6 (scale 1.5) does not
        // align; width 3 (scale 0.75) does, giving its end values (the CPU
        // device kept the first dims' choice: 0.25 and 1.75).
        OwnModelRow("bilinear Upsample by scales from the dims", "data 4 1 1 1 6 0", "out",
                    {"Shape zq4 1 1 data s", "Cast zq5 1 1 s n 0", "Mul zq6 2 1 n k sc -1",
                     "Upsample zq7 2 1 data sc out 2 1 1 -1"},
                    {{"k", nimbo_test::FloatBuffer({1.0f, 1.0f, 1.0f, 0.25f}, {4})}})
            .DimsNotPacked("reads the constant")
            .Input("data", {0, 1, 2, 3, 4, 5})
            .Gives("out", {1, 1, 1, 9}, {0, 0.5f, 7 / 6.0f, 11 / 6.0f, 2.5f, 19 / 6.0f, 23 / 6.0f, 4.5f, 5})
            .Then(DataDims({1, 1, 1, 3}))
            .Gives("out", {1, 1, 1, 2}, {0, 2})
            .Then(DataDims({1, 1, 1, 6}))
            .Gives("out", {1, 1, 1, 9}, {0, 0.5f, 7 / 6.0f, 11 / 6.0f, 2.5f, 19 / 6.0f, 23 / 6.0f, 4.5f, 5}),
        // A depth of 3 as a constant, and no values input: the record's depth
        // of 4 was kept.
        OwnModelRow(kCpuOnly + "OneHot of a constant depth without values", "data 2 2 3 3", "out",
                    {"OneHot op 2 1 data depth out -1 4 0 1"}, {{"depth", nimbo_test::Int32Buffer({3}, {1})}})
            .DimsNotPacked("reads the constant")
            .Input("data", {0, 1, 2, 2, 1, 0})
            .Gives("out", {2, 3, 3}, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 0}),
        // Expand's shape as a model constant was read by the folder's run
        // alone, which such a model never has: every device returned the
        // input, of dims {4, 1}.
        OwnModelRow("Expand to an int32 constant shape", "data 2 4 1 0", "out", {"Expand zq7 2 1 data shp out 0"},
                    {{"shp", nimbo_test::Int32Buffer({1, 4, 4}, {3})}})
            .DimsNotPacked("reads the constant")
            .Input("data", {1, 2, 3, 4})
            .Gives("out", {1, 4, 4}, {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4}),
        // Int64 is read by value, as every whole list is.
        OwnModelRow("Expand to an int64 constant shape", "data 2 4 1 0", "out", {"Expand zq7 2 1 data shp out 0"},
                    {{"shp", nimbo_test::BufferOf(DATA_TYPE_INT64, {2, 1, 3}, {3})}})
            .DimsNotPacked("reads the constant")
            .Input("data", {1, 2, 3, 4})
            .Gives("out", {2, 4, 3}, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}),
        OwnModelRow("Expand to a float constant shape", "data 2 4 1 0", "out", {"Expand zq7 2 1 data shp out 0"},
                    {{"shp", nimbo_test::FloatBuffer({1, 4, 4}, {3})}})
            .Refused(KRNERR_PARAM_ERR, ReadsAnotherType("zq7 (Expand)", "shp", kWhole, "float")),
        // A half constant is widened to float when the model is read.
        OwnModelRow("Expand to a half constant shape", "data 2 4 1 0", "out", {"Expand zq7 2 1 data shp out 0"},
                    {{"shp", nimbo_test::HalfBuffer({1, 4, 4}, {3})}})
            .Refused(KRNERR_PARAM_ERR, ReadsAnotherType("zq7 (Expand)", "shp", kWhole, "float")),
        // The shape folded from the dims of another input follows them.
        OwnNetRow("Expand to the shape of another input", {{"data", {4, 1}}, {"ref", {1, 4, 2}}}, "out",
                  {"Shape zq5 1 1 ref s", "Expand zq7 2 1 data s out 0"})
            .Input("data", {1, 2, 3, 4})
            .Gives("out", {1, 4, 2}, {1, 1, 2, 2, 3, 3, 4, 4})
            .Then({{"data", {4, 1}}, {"ref", {2, 4, 1}}})
            .Gives("out", {2, 4, 1}, {1, 2, 3, 4, 1, 2, 3, 4}),
        // A float k was read as int32 bits (2.0f is 1073741824): the CPU
        // device returned all six values where the int32 twin gives two.
        OwnModelRow(kCpuOnly + "TopK of a float constant k", "data 1 6 0", "out ix", {"TopK zq7 2 2 data k out ix 0 1 1 -1"},
                    {{"k", nimbo_test::FloatBuffer({2}, {1})}})
            .Refused(KRNERR_PARAM_ERR, ReadsAnotherType("zq7 (TopK)", "k", kWhole, "float")),
        OwnModelRow(kCpuOnly + "TopK of an int32 constant k", "data 1 6 0", "out ix",
                    {"TopK zq7 2 2 data k out ix 0 1 1 -1"}, {{"k", nimbo_test::Int32Buffer({2}, {1})}})
            .DimsNotPacked("reads the constant")
            .Input("data", {3, 1, 4, 1, 5, 9})
            .Gives("out", {2}, {9, 5})
            .Gives("ix", {2}, {5, 4}),
        // Float pads kept the record's (none): the CPU device returned the
        // input unpadded, the others refused it with "pads 0 of 4 dims".
        OwnModelRow("PadV2 by float constant pads", "data 4 1 1 2 3 0", "out", {"PadV2 zq7 2 1 data pads out 0 0 0"},
                    {{"pads", nimbo_test::FloatBuffer({0, 0, 0, 1, 0, 0, 0, 1}, {8})}})
            .Refused(KRNERR_PARAM_ERR, ReadsAnotherType("zq7 (PadV2)", "pads", kWhole, "float")),
        OwnModelRow("PadV2 by int32 constant pads", "data 4 1 1 2 3 0", "out", {"PadV2 zq7 2 1 data pads out 0 0 0"},
                    {{"pads", nimbo_test::Int32Buffer({0, 0, 0, 1, 0, 0, 0, 1}, {8})}})
            .DimsNotPacked("reads the constant")
            .Input("data", {1, 2, 3, 4, 5, 6})
            .Gives("out", {1, 1, 2, 5}, {0, 1, 2, 3, 0, 0, 4, 5, 6, 0}),
        // Half bounds are read by value.
        OwnModelRow("Clip by half constant bounds", "data 1 4 0", "out", {"Clip zq7 3 1 data lo hi out -1 1"},
                    {{"lo", nimbo_test::HalfBuffer({-0.5f}, {1})}, {"hi", nimbo_test::HalfBuffer({0.25f}, {1})}})
            .DimsNotPacked("reads the constant")
            .Input("data", {-1.0f, 0.125f, 0.5f, -0.25f})
            .Gives("out", {4}, {-0.5f, 0.125f, 0.25f, -0.25f}),
        // One value of the off and on pair: the record's own pair was used.
        OwnModelRow(kCpuOnly + "OneHot of a one-element values constant", "data 2 2 3 3", "out",
                    {"OneHot op 3 1 data depth vals out -1 4 0 1"},
                    {{"depth", nimbo_test::Int32Buffer({3}, {1})}, {"vals", nimbo_test::FloatBuffer({-1.0f}, {1})}})
            .Refused(KRNERR_PARAM_ERR, "layer op (OneHot) reads its off and on values from blob vals, which holds 1 "
                                       "element"),
    };
}

}  // namespace cross_device
}  // namespace krni
