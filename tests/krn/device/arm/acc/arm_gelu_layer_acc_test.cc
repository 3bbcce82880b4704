/*
 * Checks the ARM GELU layer in its two forms, one built on tanh and one on erf. The precision
 * picks the form, so one test runs the layer through the harness at four precisions against fixed
 * values, while another calls the two kernels directly and compares them with the formulas in
 * double. The other tests cover the refusal of unsupported data types and the agreement with the
 * CPU device.
 */
#include "krn/device/arm/acc/arm_gelu_layer_acc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "krn/utils/blob_data_utils.h"
#include "support/arm_layer_harness.h"
#include "support/test_values.h"

namespace krni {
namespace {

using nimbo_test::ArmLayerHarness;
using nimbo_test::LayerHarness;

// GELU of the five values on a 1 x 5 x 1 x 1 blob at the precision, with the
// output's raw pad lanes.
std::vector<float> GeluAtPrecision(Precision precision, const std::vector<float>& values, std::vector<float>* lanes) {
    ArmLayerHarness h(LAYER_GELU);
    h.precision = precision;
    h.AddInput({1, 5, 1, 1}, DATA_TYPE_FLOAT, values);
    h.AddOutput();
    EXPECT_EQ(h.Init(), KRN_OK);
    EXPECT_EQ(h.Forward(), KRN_OK);
    // Five channels at one pixel take two packed blocks of four, so channel c sits at raw[c] and
    // raw[5] to raw[7] are padding.
    const float* raw = BlobData<float>(h.output(0));
    lanes->assign(raw + 5, raw + 8);
    return h.OutputValues();
}

TEST(ArmGeluTest, FormFollowsThePrecision) {
    // Inputs 1, -3, 0, 10, -10; tanh and erf expectations from a double evaluation.
    const std::vector<float> in = {1, -3, 0, 10, -10};
    const std::vector<double> tanh_form = {0.841191990607, -0.003637392082, 0, 10, 0};
    // The two tables differ by about 1.5e-4 at 1 and 4.1e-4 at -3, far more than the tolerance
    // below, so a precision that picked the wrong form would fail at both inputs.
    const std::vector<double> erf_form = {0.841344746069, -0.004049694095, 0, 10, 0};
    const struct {
        Precision precision;
        const std::vector<double>* expected;
    } cases[] = {
        {PRECISION_AUTO, &tanh_form},
        {PRECISION_LOW, &tanh_form},
        {PRECISION_NORMAL, &erf_form},
        {PRECISION_HIGH, &erf_form},
    };
    for (const auto& c : cases) {
        std::vector<float> lanes;
        const std::vector<float> out = GeluAtPrecision(c.precision, in, &lanes);
        for (size_t i = 0; i < in.size(); ++i) {
            // The absolute part carries the check where the expected value is 0; at 10 the
            // relative part dominates and allows about 1e-5.
            EXPECT_NEAR(out[i], (*c.expected)[i], 2e-7 + 1e-6 * std::fabs((*c.expected)[i]))
                << "precision " << c.precision << " x " << in[i];
        }
        EXPECT_EQ(lanes, std::vector<float>(3, 0.0f));
    }
}

TEST(ArmGeluTest, BothFormsFollowTheirDefinitionEverywhere) {
    const std::vector<float> x = nimbo_test::RandomFloats(400, 5, -12.0f, 12.0f);
    std::vector<float> erf_y(x.size()), tanh_y(x.size());
    GeluErfForm(x.data(), erf_y.data(), static_cast<long>(x.size()));
    GeluTanhForm(x.data(), tanh_y.data(), static_cast<long>(x.size()));
    for (size_t i = 0; i < x.size(); ++i) {
        const double v = x[i];
        const double by_erf = 0.5 * v * (1.0 + std::erf(v / std::sqrt(2.0)));
        const double by_tanh = 0.5 * v * (1.0 + std::tanh(0.7978845608 * (v + 0.044715 * v * v * v)));
        // The bound is 1e-6 absolute up to a result of 1 and relative above it, so a result near
        // 12 may be off by 1.2e-5.
        EXPECT_NEAR(erf_y[i], by_erf, 1e-6 * std::max(1.0, std::fabs(by_erf))) << v;
        EXPECT_NEAR(tanh_y[i], by_tanh, 1e-6 * std::max(1.0, std::fabs(by_tanh))) << v;
    }
}

TEST(ArmGeluTest, RefusesOtherDataTypes) {
    nimbo_test::BlobFactory blobs;
    for (DataType type : {DATA_TYPE_INT8, DATA_TYPE_BFP16}) {
        Blob* in = nimbo_test::MakeArmBlob(blobs, {1, 4, 1, 1}, DATA_FORMAT_NC4HW4, type);
        // The output starts as 1, 2, 3, 4, so finding these values afterwards shows that the
        // refusal came before any write.
        Blob* out = nimbo_test::MakeArmBlob(blobs, {1, 4, 1, 1}, DATA_FORMAT_NC4HW4, type, {1, 2, 3, 4});
        const Status status = nimbo_test::RunAcc(LAYER_GELU, nullptr, nullptr, {in}, {out}, DEVICE_ARM);
        EXPECT_EQ(static_cast<int>(status), KRNERR_LAYER_ERR) << type;
        EXPECT_NE(status.message().find("is not supported"), std::string::npos) << type;
        EXPECT_EQ(nimbo_test::ArmBlobValues(out), (std::vector<float>{1, 2, 3, 4})) << type;
    }
}

TEST(ArmGeluTest, MatchesTheCpuDeviceInErfForm) {
    for (const DimsVector& dims : {DimsVector{1, 5, 3, 3}, DimsVector{2, 13, 2, 5}, DimsVector{3, 8}}) {
        const auto values = nimbo_test::RandomFloats(DimsVectorUtils::Count(dims), 9, -4.0f, 4.0f);
        nimbo_test::ExpectArmMatchesNaive(LAYER_GELU, nullptr, [&](LayerHarness& h) {
            // High precision selects the erf form, as the first test pins down.
            h.precision = PRECISION_HIGH;
            h.AddInput(dims, DATA_TYPE_FLOAT, values);
            h.AddOutput();
        });
    }
}

}  // namespace
}  // namespace krni
