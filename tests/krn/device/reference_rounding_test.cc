#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/ncnn_net.h"
#include "support/own_model.h"
#include "support/reference_net.h"

// The reference's account of float rounding: what a correctly rounded float
// computation may give is met, and a wrong value is not.

namespace nimbo_reference_rounding_test {
namespace {

using nimbo_test::DeviceRun;
using nimbo_test::ReferenceOutcome;
using nimbo_test::ReferenceRun;

// The reference's run of an own-format model of the inputs (their line in
// the description) and values, its layers ending in "out".
ReferenceRun RunModel(const std::string& inputs, const nimbo_test::NamedValues& values,
                      const std::vector<std::string>& layers) {
    const std::string description = nimbo_test::OwnDescription(
        "1 " + std::to_string(layers.size()) + " 1 4206624772", inputs, "out", layers);
    return nimbo_test::ReferenceForward(krni::MODEL_TYPE_KRN, description, nimbo_test::OwnModel(0), {}, values);
}

// The reference's own outputs as a device's run, "out" set to `out`.
DeviceRun RunGiving(const ReferenceRun& expected, const std::vector<float>& out) {
    DeviceRun run;
    for (const auto& output : expected.outputs) {
        for (double v : output.second.values) run.outputs[output.first].push_back(static_cast<float>(v));
        run.dims[output.first] = output.second.dims;
    }
    run.outputs["out"] = out;
    return run;
}

// The rounding of a value far from 0 is no latitude: Log, Reciprocal, Rsqrt,
// Sign and Sqrt of fed inputs are held at every element, whatever the
// largest magnitude beside it.
TEST(ReferenceRoundingTest, AFunctionThatJumpsAtZeroIsHeldAtEveryFedElement) {
    const struct {
        const char* kind;
        std::vector<float> data, wrong;
    } cases[] = {
        {"Sign", {1e6f, -1.5f}, {1, 1}},
        {"Log", {1e6f, 0.5f}, {13.8155107f, 999}},
        {"Sqrt", {1e7f, 1}, {3162.27759f, -7}},
        {"Reciprocal", {1e7f, 2}, {1e-7f, 0}},
        {"Rsqrt", {1e-6f, 4}, {5, 0.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const ReferenceRun expected =
            RunModel("data 1 2 0", {{"data", c.data}}, {std::string(c.kind) + " l 1 1 data out"});
        ASSERT_EQ(expected.outcome, ReferenceOutcome::kComputed) << expected.why;
        EXPECT_NE(nimbo_test::DescribeReferenceDisagreement(expected, RunGiving(expected, c.wrong)), "");
    }
}

// An input the model computes within the rounding of its own operands of 0
// (a value subtracted from its float neighbour: 0.3 - 0.30000001 is -3e-8,
// where its operands round by about 1e-7) may reach the function as 0 or of
// the other sign: that element is open, and held to the values the function
// takes there. 4 - 0.5 is far from 0 and judged.
TEST(ReferenceRoundingTest, AComputedInputWithinItsRoundingOfZeroIsHeldToTheFunctionsRangeThere) {
    const struct {
        const char* kind;
        std::vector<float> may, may_not;
    } cases[] = {
        {"Sign", {-1, 0, 1}, {0.5f, 2, -3}},
        {"Sqrt", {0, 1e-4f, NAN}, {-1, 5}},
        {"Log", {-INFINITY, -20, NAN}, {5, 0}},
        {"Rsqrt", {INFINITY, 5000, NAN}, {-1, 0, 10}},
        {"Reciprocal", {INFINITY, -INFINITY, 1e7f, -1e7f, 0}, {1, -10}},
    };
    const nimbo_test::NamedValues values = {{"a", {0.3f, 4.0f}}, {"b", {std::nextafter(0.3f, 1.0f), 0.5f}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const ReferenceRun expected = RunModel("a 1 2 0 : b 1 2 0", values,
                                               {"Sub s 2 1 a b d -1", std::string(c.kind) + " l 1 1 d out"});
        ASSERT_EQ(expected.outcome, ReferenceOutcome::kComputed) << expected.why;
        std::vector<float> out;
        for (double v : expected.outputs.at("out").values) out.push_back(static_cast<float>(v));
        EXPECT_EQ(nimbo_test::DescribeReferenceDisagreement(expected, RunGiving(expected, out)), "");
        for (float v : c.may) {
            out[0] = v;
            EXPECT_EQ(nimbo_test::DescribeReferenceDisagreement(expected, RunGiving(expected, out)), "") << v;
        }
        for (float v : c.may_not) {
            out[0] = v;
            EXPECT_NE(nimbo_test::DescribeReferenceDisagreement(expected, RunGiving(expected, out)), "") << v;
        }
        out[0] = 0;
        out[1] += 1.0f;
        EXPECT_NE(nimbo_test::DescribeReferenceDisagreement(expected, RunGiving(expected, out)), "");
    }
}

// A value far from 0 that a float rounds by a unit or more (an LRN of bias
// 0, a Power near its pole) carries that rounding into a kind whose result
// it decides: the sine of 3577.709 moves by about its float spacing, a Cast
// of -1.17e9 keeps low bits the rounding sets. The CPU device's run of each
// meets the rule, and a wrong value still does not (a sine off by 0.05, an
// int32 off by 1e5); an int8 whose every bit the rounding sets is open.
TEST(ReferenceRoundingTest, ARoundingFarFromZeroIsCarriedIntoTheKindsItDecides) {
    const std::string kData = "data 4 1 5 4 5 0";
    const struct {
        const char* what;
        std::vector<std::string> layers;
        float wrong_by;
        std::string inputs;
        // None: DeterministicInput.
        nimbo_test::NamedValues values;
    } cases[] = {
        {"sine of an lrn of bias 0", {"LRN l0 1 1 data m 9.99999975e-05 0.75 0 1", "Sin l1 1 1 m out"}, 0.05f, kData, {}},
        {"int8 cast of an lrn of bias 0", {"LRN l0 1 1 data m 9.99999975e-05 2 0 5", "Cast l1 1 1 m out 2"}, 0, kData, {}},
        {"int32 cast of an lrn of bias 0", {"LRN l0 1 1 data m 9.99999975e-05 2 0 5", "Cast l1 1 1 m out 3"}, 1e5f, kData, {}},
        {"int8 cast of a power near its pole",
         {"Power l0 1 1 data m -1 9.99999975e-06 9.99999975e-06", "Cast l1 1 1 m out 2"}, 0, kData, {}},
        // 1e8 / x^3 at -0.2421875 is -7.04e9, whose float spacing of 512
        // spans many periods: its cosine may be any.
        {"cosine of an lrn past a period's rounding",
         {"LRN l0 1 1 data m 9.99999975e-05 2 0 1", "Cos l1 1 1 m out"},
         0,
         "data 3 1 3 4 0",
         {{"data", {-1.4296875f, 0.3671875f, 0.4140625f, -1.0859375f, 0.96875f, -0.2421875f, -0.109375f, 1.171875f,
                    0.75f, -1, -1.7109375f, -0.96875f}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string description =
            nimbo_test::OwnDescription("1 2 1 4206624772", c.inputs, "out", c.layers);
        const std::string weights = nimbo_test::OwnModel(0);
        const ReferenceRun expected =
            nimbo_test::ReferenceForward(krni::MODEL_TYPE_KRN, description, weights, {}, c.values);
        ASSERT_EQ(expected.outcome, ReferenceOutcome::kComputed) << expected.why;
        const nimbo_test::NcnnInstance made =
            nimbo_test::CreateModelInstance(krni::MODEL_TYPE_KRN, description, weights, krni::DEVICE_NAIVE);
        ASSERT_TRUE(made.instance) << made.status.description();
        DeviceRun cpu = nimbo_test::ForwardEveryOutput(*made.instance, c.values);
        ASSERT_EQ(cpu.status, krni::KRN_OK) << cpu.status.description();
        EXPECT_EQ(nimbo_test::DescribeReferenceDisagreement(expected, cpu), "");
        if (c.wrong_by == 0) continue;
        for (float& v : cpu.outputs.at("out")) v += c.wrong_by;
        EXPECT_NE(nimbo_test::DescribeReferenceDisagreement(expected, cpu), "");
    }
}

// Each element's latitude comes from the elements it reads and the rounding
// of its own arithmetic: a sum's from its terms and partial sums, a
// Softmax's from its row, a product's from its row and column, an element
// past a Sin of 1e8 (whose float spacing spans periods: any value) opens
// only what reads it, one float operation rounds by its result's spacing
// (a Sin or a Cast of a large computed value follows it), and a computed
// zero may be of either sign where the next kind jumps with it. Each row
// gives the reference's value at one element moved to what a correctly
// rounded computation may give (`may`, which only that latitude passes) and
// to what it may not (`may_not`), as offsets (values where `absolute`).
TEST(ReferenceRoundingTest, EachElementsLatitudeComesFromTheElementsItReads) {
    const struct {
        const char* what;
        std::string inputs;
        nimbo_test::NamedValues values;
        std::vector<std::string> layers;
        size_t element;
        float may, may_not;
        bool absolute = false;
    } cases[] = {
        // The sum of 1e6, 0.3, -1e6, 0.4 in float order is 0.7125.
        {"a sum cancelling its terms rounds by its partial sums", "data 1 4 0", {{"data", {1e6f, 0.3f, -1e6f, 0.4f}}},
         {"ReduceSum l 1 1 data out 0 0"}, 0, 0.0125f, 1.4f},
        {"a sum of exact terms 1e6, -1e6, 3, 4 is 7, not 8.4", "data 1 4 0", {{"data", {1e6f, -1e6f, 3, 4}}},
         {"ReduceSum l 1 1 data out 0 0"}, 0, NAN, 1.4f},
        // Over axis 0: pairs (0.1, 1e6), (0.2, 0), ...; the pair of 0.2 and 0
        // gives 0.5498, held within float rounding whatever 1e6 beside it.
        {"a softmax row of small inputs beside a large one", "data 2 2 4 0",
         {{"data", {0.1f, 0.2f, 0.3f, 0.4f, 1e6f, 0, 0, 0}}}, {"Softmax l 1 1 data out 0"}, 1, NAN, 0.01f},
        // Rows of data x 2: 10000 .. 10001.5, each a spacing (2^-10) from
        // its value; 0.455 moves by 0.455 x (e^(2 x 2^-10) - 1), 0.00089.
        // The row of 0.1 .. 0.4 moves by float rounding alone.
        {"a softmax row of large computed inputs", "data 2 2 4 0 : k 1 1 0",
         {{"data", {5000, 5000.25f, 5000.5f, 5000.75f, 0.05f, 0.1f, 0.15f, 0.2f}}, {"k", {2}}},
         {"Mul a 2 1 data k x -1", "Softmax l 1 1 x out 1"}, 3, 0.0008f, 0.002f},
        {"a softmax row of small computed inputs beside a large row", "data 2 2 4 0 : k 1 1 0",
         {{"data", {5000, 5000.25f, 5000.5f, 5000.75f, 0.05f, 0.1f, 0.15f, 0.2f}}, {"k", {2}}},
         {"Mul a 2 1 data k x -1", "Softmax l 1 1 x out 1"}, 5, NAN, 0.001f},
        // sin(1e4 x 1e4) may be any value; the other row sums sin(2.25) and
        // sin(1.44).
        {"a sum reading the sine of 1e8 is open", "data 2 2 2 0", {{"data", {1e4f, 1, 1.5f, 1.2f}}},
         {"Mul m 2 1 data data x -1", "Sin s 1 1 x y", "ReduceSum l 1 1 y out 0 1"}, 0, 5, NAN},
        {"a sum beside one reading the sine of 1e8 is held", "data 2 2 2 0", {{"data", {1e4f, 1, 1.5f, 1.2f}}},
         {"Mul m 2 1 data data x -1", "Sin s 1 1 x y", "ReduceSum l 1 1 y out 0 1"}, 1, NAN, 98},
        // A Reshape relabels the dims of each element, its spread with it.
        {"a sum beside one reading the sine of 1e8 past a reshape is held", "data 2 2 2 0",
         {{"data", {1e4f, 1, 1.5f, 1.2f}}},
         {"Mul m 2 1 data data x -1", "Sin s 1 1 x y", "Reshape r 1 1 y z 0 -1 2 2 2 0", "ReduceSum l 1 1 z out 0 1"},
         1, NAN, 98},
        {"a product row reading the sine of 1e8 is open", "data 2 2 2 0 : w 2 2 2 0",
         {{"data", {1e4f, 1, 1.5f, 1.2f}}, {"w", {1, 2, 3, 4}}},
         {"Mul m 2 1 data data x -1", "Sin s 1 1 x y", "MatMul l 2 1 y w out -1"}, 0, 0.3f, NAN},
        // 1e6 x 1 + 0.3 x 1 + -1e6 x 1 in float order is 0.3125.
        {"a product cancelling its terms rounds by its partial sums", "data 2 1 3 0 : w 2 3 1 0",
         {{"data", {1e6f, 0.3f, -1e6f}}, {"w", {1, 1, 1}}}, {"MatMul l 2 1 data w out -1"}, 0, 0.0125f, 1.4f},
        {"a product row beside one reading the sine of 1e8 is held", "data 2 2 2 0 : w 2 2 2 0",
         {{"data", {1e4f, 1, 1.5f, 1.2f}}, {"w", {1, 2, 3, 4}}},
         {"Mul m 2 1 data data x -1", "Sin s 1 1 x y", "MatMul l 2 1 y w out -1"}, 2, NAN, 0.3f},
        // 165000.15625 x 2 is 330000.3125, a float spacing of 0.03125 from
        // its neighbours; sin there moves by at most that.
        {"a sine of a large computed value", "data 1 2 0 : k 1 1 0", {{"data", {165000.15625f, 1}}, {"k", {2}}},
         {"Mul a 2 1 data k x -1", "Sin l 1 1 x out"}, 0,
         static_cast<float>(std::sin(330000.34375) - std::sin(330000.3125)), 0.05f},
        // 3e7 lies 2 from its float neighbours, 1e7 1.
        {"an int32 cast of a large computed value", "data 1 2 0 : k 1 1 0", {{"data", {1.5e7f, 1}}, {"k", {2}}},
         {"Mul a 2 1 data k x -1", "Cast l 1 1 x out 3"}, 0, 2, 3},
        {"an int32 cast of 1e7 computed", "data 1 2 0 : k 1 1 0", {{"data", {5e6f, 1}}, {"k", {2}}},
         {"Mul a 2 1 data k x -1", "Cast l 1 1 x out 3"}, 0, NAN, 2},
        // 2e7 is 0 as int8, and may be 2e7 +- 2; 1.3e6 is 32 as int8, within
        // 0.125 of itself.
        {"an int8 cast of a large computed value", "data 1 2 0 : k 1 1 0", {{"data", {1e7f, 1}}, {"k", {2}}},
         {"Mul a 2 1 data k x -1", "Cast l 1 1 x out 2"}, 0, 2, 3},
        {"an int8 cast of 1.3e6 computed", "data 1 2 0 : k 1 1 0", {{"data", {650000, 1}}, {"k", {2}}},
         {"Mul a 2 1 data k x -1", "Cast l 1 1 x out 2"}, 0, NAN, 68},
        // An average kind rounds by its inputs' magnitude: 1e6 + 0.3 - 1e6
        // + 0 in float order is 0.3125, a quarter of it 0.078125, by the
        // rule 0.075.
        {"an average cancelling its inputs", "data 4 1 1 1 4 0", {{"data", {1e6f, 0.3f, -1e6f, 0}}},
         {"Pooling l 1 1 data out 1 1 4 1 1 0 0 -1 -1 -1 0"}, 0, 0.003125f, 5},
        // An element of an output holding one large value is held by its own
        // latitude: the product's row [1, 2] by the identity gives 1
        // exactly, the sum of 3 and 4 gives 7, whatever 1e6 beside them.
        {"a product element beside a large one", "data 2 2 2 0 : w 2 2 2 0",
         {{"data", {1e6f, 0, 1, 2}}, {"w", {1, 0, 0, 1}}}, {"MatMul l 2 1 data w out -1"}, 2, NAN, 50},
        {"a sum beside a large one", "data 2 2 2 0", {{"data", {1e6f, 1, 3, 4}}}, {"ReduceSum l 1 1 data out 0 1"}, 1,
         NAN, 50},
        // A kind that moves elements carries each element's own spread: of
        // the sines of {1e8, 1; 2.25, 1.44} (or {1, 1e8; ...}) only the sine
        // of 1e8 may be any value, and only what reads it is open.
        {"a sum of a sliced row beside the sine of 1e8", "data 2 2 2 0", {{"data", {1e4f, 1, 1.5f, 1.2f}}},
         {"Mul m 2 1 data data x -1", "Sin s 1 1 x y", "StridedSliceV2 c 1 1 y z 1 1 1 2 1 0 1 1",
          "ReduceSum l 1 1 z out 0 1"},
         0, NAN, 5},
        {"a sum of the sliced row of the sine of 1e8", "data 2 2 2 0", {{"data", {1e4f, 1, 1.5f, 1.2f}}},
         {"Mul m 2 1 data data x -1", "Sin s 1 1 x y", "StridedSliceV2 c 1 1 y z 1 0 1 1 1 0 1 1",
          "ReduceSum l 1 1 z out 0 1"},
         0, 5, NAN},
        {"a product row of a concat reading finite rows", "data 2 2 2 0 : w 2 2 2 0",
         {{"data", {1e4f, 1, 1.5f, 1.2f}}, {"w", {1, 2, 3, 4}}},
         {"Mul m 2 1 data data x -1", "Sin s 1 1 x y", "Concat c 2 1 y w z 0", "MatMul l 2 1 z w out -1"}, 2, NAN,
         0.3f},
        {"a permuted element", "data 2 2 2 0", {{"data", {1, 1e4f, 1.5f, 1.2f}}},
         {"Mul m 2 1 data data x -1", "Sin s 1 1 x y", "Permute l 1 1 y out 2 1 0"}, 1, NAN, 0.5f},
        {"a permuted element of the sine of 1e8", "data 2 2 2 0", {{"data", {1, 1e4f, 1.5f, 1.2f}}},
         {"Mul m 2 1 data data x -1", "Sin s 1 1 x y", "Permute l 1 1 y out 2 1 0"}, 2, 5, NAN},
        {"an element reshaped in NHWC order", "data 4 1 2 1 2 0", {{"data", {1, 1e4f, 1.5f, 1.2f}}},
         {"Mul m 2 1 data data x -1", "Sin s 1 1 x y", "Reshape l 1 1 y out 0 -1 4 1 1 2 2 1"}, 1, NAN, 0.5f},
        {"a split element", "data 2 2 2 0", {{"data", {1e4f, 1, 1.5f, 1.2f}}},
         {"Mul m 2 1 data data x -1", "Sin s 1 1 x y", "SplitV l 1 2 y a out 0 2 1 1"}, 0, NAN, 0.5f},
        {"a gathered element", "data 2 2 2 0 : ix 1 1 3", {{"data", {1e4f, 1, 1.5f, 1.2f}}, {"ix", {1}}},
         {"Mul m 2 1 data data x -1", "Sin s 1 1 x y", "Gather l 2 1 y ix out 0 0 0"}, 0, NAN, 0.5f},
        {"an element gathered by a tuple", "data 2 2 2 0 : ix 2 1 1 3", {{"data", {1e4f, 1, 1.5f, 1.2f}}, {"ix", {1}}},
         {"Mul m 2 1 data data x -1", "Sin s 1 1 x y", "GatherND l 2 1 y ix out 0"}, 0, NAN, 0.5f},
        // An update written over the sine of 1e8 is exact.
        {"an update scattered over the sine of 1e8", "data 2 2 2 0 : ix 2 1 2 3 : u 2 1 2 0",
         {{"data", {1e4f, 1, 1.5f, 1.2f}}, {"ix", {0, 0}}, {"u", {5, 6}}},
         {"Mul m 2 1 data data x -1", "Sin s 1 1 x y", "Scatter l 3 1 y ix u out 0"}, 0, NAN, 0.5f},
        {"an update scattered by a tuple over the sine of 1e8", "data 2 2 2 0 : ix 2 1 1 3 : u 2 1 2 0",
         {{"data", {1e4f, 1, 1.5f, 1.2f}}, {"ix", {0}}, {"u", {5, 6}}},
         {"Mul m 2 1 data data x -1", "Sin s 1 1 x y", "ScatterND l 3 1 y ix u out"}, 0, NAN, 0.5f},
        // sin(2.25) + 1e6 rounds by a float spacing of 1e6, 0.0625.
        {"an element a scatter adds to", "data 2 2 2 0 : ix 2 1 2 3 : u 2 1 2 0",
         {{"data", {1e4f, 1, 1.5f, 1.2f}}, {"ix", {1, 1}}, {"u", {1e6f, 6}}},
         {"Mul m 2 1 data data x -1", "Sin s 1 1 x y", "ScatterElements l 3 1 y ix u out 0 1"}, 2, 0.0625f, 1},
        {"a tiled element", "data 2 2 2 0", {{"data", {1e4f, 1, 1.5f, 1.2f}}},
         {"Mul m 2 1 data data x -1", "Sin s 1 1 x y", "Tile l 1 1 y out 2 1"}, 6, NAN, 0.5f},
        {"an expanded element", "data 2 2 2 0", {{"data", {1e4f, 1, 1.5f, 1.2f}}},
         {"Mul m 2 1 data data x -1", "Sin s 1 1 x y", "Expand l 1 1 y out 3 2 2 2"}, 5, NAN, 0.5f},
        {"a padded element", "data 4 1 1 2 2 0", {{"data", {1e4f, 1, 1.5f, 1.2f}}},
         {"Mul m 2 1 data data x -1", "Sin s 1 1 x y", "Pad l 1 1 y out 0 0 0 0 1 0 0 0 0 0.5"}, 2, NAN, 0.5f},
        {"a padded element's fill", "data 4 1 1 2 2 0", {{"data", {1e4f, 1, 1.5f, 1.2f}}},
         {"Mul m 2 1 data data x -1", "Sin s 1 1 x y", "Pad l 1 1 y out 0 0 0 0 1 0 0 0 0 0.5"}, 0, NAN, 0.5f},
        {"an element padded by a list", "data 2 2 2 0", {{"data", {1e4f, 1, 1.5f, 1.2f}}},
         {"Mul m 2 1 data data x -1", "Sin s 1 1 x y", "PadV2 l 1 1 y out 2 0 1 0 0 0 0"}, 2, NAN, 0.5f},
        // The larger of each row: of a row holding the sine of 1e8, any
        // value.
        {"the larger of a row beside the sine of 1e8", "data 2 2 2 0", {{"data", {1e4f, 1, 1.5f, 1.2f}}},
         {"Mul m 2 1 data data x -1", "Sin s 1 1 x y", "TopK l 1 2 y out ix 1 1 1 1"}, 1, NAN, 0.5f},
        {"the larger of the row of the sine of 1e8", "data 2 2 2 0", {{"data", {1e4f, 1, 1.5f, 1.2f}}},
         {"Mul m 2 1 data data x -1", "Sin s 1 1 x y", "TopK l 1 2 y out ix 1 1 1 1"}, 0, 5, NAN},
        {"a shuffled channel", "data 4 1 4 1 1 0", {{"data", {1e4f, 1, 1.5f, 1.2f}}},
         {"Mul m 2 1 data data x -1", "Sin s 1 1 x y", "ShuffleChannel l 1 1 y out 2"}, 1, NAN, 0.5f},
        {"a pixel shuffled element", "data 4 1 4 1 1 0", {{"data", {1e4f, 1, 1.5f, 1.2f}}},
         {"Mul m 2 1 data data x -1", "Sin s 1 1 x y", "PixelShuffle l 1 1 y out 2"}, 1, NAN, 0.5f},
        {"an element a where picks", "data 2 2 2 0 : k 2 2 2 0 : c 2 2 2 2",
         {{"data", {1e4f, 1, 1.5f, 1.2f}}, {"k", {5, 6, 7, 8}}, {"c", {1, 1, 0, 1}}},
         {"Mul m 2 1 data data x -1", "Sin s 1 1 x y", "Where l 3 1 y k c out"}, 1, NAN, 0.5f},
        // The on value is the sine of 1, the off one that of 1e8.
        {"a one-hot's on value", "data 2 2 2 0 : ix 1 2 3 : d 1 1 3",
         {{"data", {1e4f, 1, 1.5f, 1.2f}}, {"ix", {0, 2}}, {"d", {3}}},
         {"Mul m 2 1 data data x -1", "Sin s 1 1 x y", "OneHot l 3 1 ix d y out -1 4 0 1"}, 0, NAN, 0.5f},
        // A pooling window of one element reads it alone: after an average
        // of {0.1, 0.2, 0.3, 0.4; 1e6, 0, 0, 0} by windows of one element,
        // the first row's softmax is {0.214, 0.236, 0.261, 0.289}, its int8
        // cast {0, 0, 0, 0}, and the sum of {1, 2, 3, 1} is 7.
        {"a softmax row after a pooling window of one element", "data 4 1 2 1 4 0",
         {{"data", {0.1f, 0.2f, 0.3f, 0.4f, 1e6f, 0, 0, 0}}},
         {"Pooling p 1 1 data x 1 1 1 1 1 0 0 -1 -1 -1 0", "Softmax l 1 1 x out 3"}, 0, NAN, 0.5f, true},
        {"an int8 cast after a pooling window of one element", "data 4 1 2 1 4 0",
         {{"data", {0.1f, 0.2f, 0.3f, 0.4f, 1e6f, 0, 0, 0}}},
         {"Pooling p 1 1 data x 1 1 1 1 1 0 0 -1 -1 -1 0", "Cast l 1 1 x out 2"}, 3, NAN, 1},
        {"a sum after a pooling window of one element", "data 4 1 2 1 4 0",
         {{"data", {1, 2, 3, 1, 1e6f, 0, 0, 0}}},
         {"Pooling p 1 1 data x 1 1 1 1 1 0 0 -1 -1 -1 0", "ReduceSum l 1 1 x out 0 3"}, 0, NAN, 3},
        // Windows {sin 1e8, sin 1} and {sin 2.25, sin 1.44}.
        {"a maximum's window beside the sine of 1e8", "data 4 1 1 1 4 0", {{"data", {1e4f, 1, 1.5f, 1.2f}}},
         {"Mul m 2 1 data data x -1", "Sin s 1 1 x y", "Pooling l 1 1 y out 0 1 2 1 2 0 0 -1 -1 -1 0"}, 1, NAN,
         0.5f},
        {"a maximum's window of the sine of 1e8", "data 4 1 1 1 4 0", {{"data", {1e4f, 1, 1.5f, 1.2f}}},
         {"Mul m 2 1 data data x -1", "Sin s 1 1 x y", "Pooling l 1 1 y out 0 1 2 1 2 0 0 -1 -1 -1 0"}, 0, 5, NAN},
        // 1000.5 - 1000 is 0.5 within the rounding of 1000: element 100 of a
        // range by it, 50, moves by 100 of those.
        {"a range's element by a computed delta", "a 1 1 0 : b 1 1 0 : s 1 1 0 : lim 1 1 0",
         {{"a", {1000.5f}}, {"b", {1000}}, {"s", {0}}, {"lim", {60}}}, {"Sub d 2 1 a b dl -1", "Range r 3 1 s lim dl out"},
         100, 0.1f, 1},
        // A normalisation's set is its row, plane, group or position: the row
        // {1, 3} standardises to {-1, 1} within float rounding of 3, whatever
        // the row {1e6, -1e6} beside it; 3 / |(3, 4)| is 0.6, 1 / (1 + 1) 0.5.
        {"a layer norm row beside a row of 1e6", "data 2 2 2 0 : k 1 2 0 : b 1 2 0",
         {{"data", {1e6f, -1e6f, 1, 3}}, {"k", {1, 1}}, {"b", {0, 0}}}, {"LayerNorm l 3 1 data k b out 1 1e-05"}, 2,
         NAN, 0.01f},
        {"a group norm's group beside one of 1e6", "data 3 1 2 2 0 : k 1 2 0 : b 1 2 0",
         {{"data", {1e6f, -1e6f, 1, 3}}, {"k", {1, 1}}, {"b", {0, 0}}}, {"GroupNorm l 3 1 data k b out 2 1e-05"}, 2,
         NAN, 0.01f},
        {"a normalised position beside one of 1e6", "data 3 1 2 2 0", {{"data", {1e6f, 3, 1e6f, 4}}},
         {"Normalize l 1 1 data out 0 1e-10 0 1 2"}, 1, NAN, 0.01f},
        {"an lrn position beside one of 1e3", "data 3 1 1 2 0", {{"data", {1e3f, 2}}}, {"LRN l 1 1 data out 1 1 1 1"}, 1,
         NAN, 0.001f},
        // Steps (sign(x) + 1) / 2 of {1e6, -3; 5, 2}, times channel 0's:
        // {1, 0, 1, 0}.
        {"a signed product beside 1e6", "data 3 1 2 2 0", {{"data", {1e6f, -3, 5, 2}}},
         {"SignedMul l 1 1 data out 0 1 2"}, 3, NAN, 1},
        // A half of 1.0001 is 1, beside 60000; a one-hot gives its values
        // exactly.
        {"a cast to half beside 60000", "data 1 2 0", {{"data", {60000, 1.0001f}}}, {"Cast l 1 1 data out 1"}, 1,
         NAN, 0.05f},
        {"a one-hot of fed values", "ix 1 2 3 : d 1 1 3 : v 1 2 0", {{"ix", {0, 2}}, {"d", {3}}, {"v", {0.5f, 6.75f}}},
         {"OneHot l 3 1 ix d v out -1 4 0 1"}, 0, NAN, 1e-5f},
        // Terms that cancel round by their own magnitude: e^x - 1 near 0 by
        // that of e^x; 0.2 x -2.4999 + 0.5 by 0.5; x (1 + erf(x / sqrt 2)) / 2
        // at -5 by 5.
        {"an elu near 0", "data 1 2 0", {{"data", {-0.0078125f, 1}}}, {"Elu l 1 1 data out 1"}, 0, 1e-7f, 1e-5f},
        {"a hard sigmoid near 0", "data 1 2 0", {{"data", {-2.4999f, 1}}}, {"HardSigmoid l 1 1 data out 0.2 0.5"}, 0,
         5e-8f, 1e-5f},
        {"a gelu far below 0", "data 1 2 0", {{"data", {-5, 1}}}, {"GELU l 1 1 data out"}, 0, 1e-7f, 1e-4f},
        // 65504 x 0 x (e^-1.5 - 1) is -0, whose Rsqrt is -inf; gamma x alpha x
        // e^x - gamma x alpha gives +0, and +inf.
        {"an rsqrt of a selu's computed zero", "data 1 2 0", {{"data", {-1.5f, 2}}},
         {"Selu s 1 1 data z 0 65504", "Rsqrt l 1 1 z out"}, 0, INFINITY, 0, true},
        // -1.5 x clamp(6 x -1.5 + 1, 0, 1) is -1.5 x 0, -0.
        {"an rsqrt of a hardswish's computed zero", "data 1 2 0", {{"data", {-1.5f, 2}}},
         {"HardSwish s 1 1 data z 6 1", "Rsqrt l 1 1 z out"}, 0, INFINITY, 1, true},
        {"a quotient by a selu's computed zero", "data 1 2 0", {{"data", {-1.5f, 2}}},
         {"Selu s 1 1 data z 0 65504", "Div l 2 1 data z out -1"}, 0, -INFINITY, 5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string description = nimbo_test::OwnDescription(
            "1 " + std::to_string(c.layers.size()) + " 1 4206624772", c.inputs, "out", c.layers);
        const ReferenceRun expected =
            nimbo_test::ReferenceForward(krni::MODEL_TYPE_KRN, description, nimbo_test::OwnModel(0), {}, c.values);
        ASSERT_EQ(expected.outcome, ReferenceOutcome::kComputed) << expected.why;
        std::vector<float> out;
        for (double v : expected.outputs.at("out").values) out.push_back(static_cast<float>(v));
        ASSERT_LT(c.element, out.size());
        EXPECT_EQ(nimbo_test::DescribeReferenceDisagreement(expected, RunGiving(expected, out)), "");
        const float own = out[c.element];
        if (!std::isnan(c.may)) {
            out[c.element] = c.absolute ? c.may : own + c.may;
            EXPECT_EQ(nimbo_test::DescribeReferenceDisagreement(expected, RunGiving(expected, out)), "") << out[c.element];
        }
        if (!std::isnan(c.may_not)) {
            out[c.element] = c.absolute ? c.may_not : own + c.may_not;
            EXPECT_NE(nimbo_test::DescribeReferenceDisagreement(expected, RunGiving(expected, out)), "") << out[c.element];
        }
    }
}

}  // namespace
}  // namespace nimbo_reference_rounding_test
