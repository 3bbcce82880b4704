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

}  // namespace
}  // namespace nimbo_reference_rounding_test
