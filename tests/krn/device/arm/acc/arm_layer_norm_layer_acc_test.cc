/*
 * Checks layer normalisation on the ARM device against a reference computed in double, against
 * results known from the arithmetic, and against the CPU device. Inputs go in the order x, gamma,
 * beta, and the parameter says how many trailing dims of x form one group. Cases that go through
 * the harness add their tensors first, then call Init and then Forward. The others build blobs in
 * a BlobFactory and get one status back from RunAcc, which lets them give the layer inputs it must
 * refuse.
 */
#include "krn/device/arm/acc/arm_layer_norm_layer_acc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/layer_norm_layer_param.h"
#include "krn/utils/dims_vector_utils.h"
#include "support/arm_layer_harness.h"
#include "support/expect_near.h"
#include "support/test_values.h"

namespace krni {
namespace {

using nimbo_test::ArmLayerHarness;
using nimbo_test::BlobFactory;
using nimbo_test::LayerHarness;

// Counts dims from the end: 1 normalises over the last dim, 2 over the last two, and 0 makes each
// element a group of its own. The default eps equals the 1e-5 that GroupsEqualDoubleReference
// hands to its reference, so the two have to change together.
std::shared_ptr<LayerNormLayerParam> LayerNormOver(int reduce_dims_size, float eps = 1e-5f) {
    auto param = std::make_shared<LayerNormLayerParam>();
    param->reduce_dims_size = reduce_dims_size;
    param->eps = eps;
    return param;
}

// Groups of n normalised in double.
std::vector<double> LayerNormByLoops(const std::vector<float>& x, const std::vector<float>& gamma,
                                     const std::vector<float>& beta, size_t n, double eps) {
    std::vector<double> out(x.size());
    // Groups lie one after another in x, so x must be in plain order and n must not be 0. Values
    // past the last whole group would stay 0 in the result.
    for (size_t g = 0; g < x.size() / n; ++g) {
        double sum = 0, sq = 0;
        for (size_t i = 0; i < n; ++i) sum += x[g * n + i];
        const double mean = sum / n;
        for (size_t i = 0; i < n; ++i) sq += (x[g * n + i] - mean) * (x[g * n + i] - mean);
        // The variance divides by n, not n - 1, and eps is added inside the root. For the group
        // {1, 3} the mean is 2, sq is 2 and the variance 1, so inv is just under 1 and the scaled
        // deviations are about -1 and 1.
        const double inv = 1.0 / std::sqrt(sq / n + eps);
        // Gamma and beta are indexed by the position in the group alone, so all groups share them.
        for (size_t i = 0; i < n; ++i) out[g * n + i] = (x[g * n + i] - mean) * inv * gamma[i] + beta[i];
    }
    return out;
}

TEST(ArmLayerNormTest, GroupsEqualDoubleReference) {
    const struct {
        DimsVector dims;
        int r;
    } cases[] = {
        {{2, 3, 4}, 1},     // six groups of four, vector lanes only
        {{2, 6}, 1},        // a quad and a plain tail of two
        {{2, 3, 5, 7}, 2},  // 35 per group: eight quads in the chains, a quad and three past them
    };
    for (const auto& c : cases) {
        const int rank = static_cast<int>(c.dims.size());
        // The last r dims form the group: {2, 3, 5, 7} with r = 2 gives {5, 7}, so n is 35 and x
        // holds 210 / 35 = 6 groups.
        const DimsVector group(c.dims.begin() + rank - c.r, c.dims.end());
        const size_t n = DimsVectorUtils::Count(group);
        const auto x = nimbo_test::RandomFloats(DimsVectorUtils::Count(c.dims), 5, -2.0f, 3.0f);
        const auto gamma = nimbo_test::RandomFloats(n, 6, 0.5f, 1.5f);
        const auto beta = nimbo_test::RandomFloats(n, 7);
        ArmLayerHarness h(LAYER_LAYER_NORM, LayerNormOver(c.r));
        h.AddInput(c.dims, DATA_TYPE_FLOAT, x, "", DATA_FORMAT_NCHW);
        h.AddInput(group.empty() ? DimsVector{1} : group, DATA_TYPE_FLOAT, gamma, "", DATA_FORMAT_NCHW);
        h.AddInput(group.empty() ? DimsVector{1} : group, DATA_TYPE_FLOAT, beta, "", DATA_FORMAT_NCHW);
        h.AddOutput()->GetBlobDesc().data_format = DATA_FORMAT_NCHW;
        ASSERT_EQ(h.Init(), KRN_OK);
        ASSERT_EQ(h.Forward(), KRN_OK);
        nimbo_test::ExpectNear(h.OutputValues(), LayerNormByLoops(x, gamma, beta, n, 1e-5), 1e-4);
    }
}

TEST(ArmLayerNormTest, ConstantGroupGivesBeta) {
    ArmLayerHarness h(LAYER_LAYER_NORM, LayerNormOver(1));
    // Five times 3.25 sums to 16.25 and divides back to 3.25 exactly, so each deviation is 0.
    // Gamma then has nothing to scale and both rows come out as beta.
    h.AddInput({2, 5}, DATA_TYPE_FLOAT, std::vector<float>(10, 3.25f), "", DATA_FORMAT_NCHW);
    h.AddInput({5}, DATA_TYPE_FLOAT, {1, 2, 3, 4, 5}, "", DATA_FORMAT_NCHW);
    h.AddInput({5}, DATA_TYPE_FLOAT, {0.5f, -1, 0, 2, 7}, "", DATA_FORMAT_NCHW);
    h.AddOutput()->GetBlobDesc().data_format = DATA_FORMAT_NCHW;
    ASSERT_EQ(h.Init(), KRN_OK);
    ASSERT_EQ(h.Forward(), KRN_OK);
    nimbo_test::ExpectNear(h.OutputValues(), {0.5, -1, 0, 2, 7, 0.5, -1, 0, 2, 7}, 1e-6);

    // r = 0: every element is its own group of variance 0 (inv = 1/sqrt(eps)),
    // so the output is beta's first value.
    BlobFactory blobs;
    Blob* x = nimbo_test::MakeArmBlob(blobs, {3, 2}, DATA_FORMAT_NCHW, DATA_TYPE_FLOAT, {1, -2, 3, 4, 5, 6});
    Blob* gamma = nimbo_test::MakeArmBlob(blobs, {1}, DATA_FORMAT_NCHW, DATA_TYPE_FLOAT, {2});
    Blob* beta = nimbo_test::MakeArmBlob(blobs, {1}, DATA_FORMAT_NCHW, DATA_TYPE_FLOAT, {0.25f});
    Blob* y = nimbo_test::MakeArmBlob(blobs, {3, 2}, DATA_FORMAT_NCHW);
    // With eps 0.01 inv is 10, which still multiplies a deviation of 0: 0 * 10 * 2 + 0.25 = 0.25
    // for each of the six elements.
    LayerNormLayerParam each = *LayerNormOver(0, 1e-2f);
    ASSERT_EQ(nimbo_test::RunAcc(LAYER_LAYER_NORM, &each, nullptr, {x, gamma, beta}, {y}, DEVICE_ARM), KRN_OK);
    nimbo_test::ExpectNear(nimbo_test::ArmBlobValues(y), std::vector<double>(6, 0.25), 1e-5);
}

TEST(ArmLayerNormTest, RefusedCallsWriteNothing) {
    BlobFactory blobs;
    Blob* x = nimbo_test::MakeArmBlob(blobs, {2, 4}, DATA_FORMAT_NCHW);
    Blob* four = nimbo_test::MakeArmBlob(blobs, {4}, DATA_FORMAT_NCHW);
    Blob* three = nimbo_test::MakeArmBlob(blobs, {3}, DATA_FORMAT_NCHW);
    Blob* empty = nimbo_test::MakeArmBlob(blobs, {0, 4}, DATA_FORMAT_NCHW);
    Blob* bf16 = nimbo_test::MakeArmBlob(blobs, {2, 4}, DATA_FORMAT_NCHW, DATA_TYPE_BFP16);
    // The nines are a marker: a refused call that wrote to y would change them, which the check
    // after the loop would show.
    Blob* y = nimbo_test::MakeArmBlob(blobs, {2, 4}, DATA_FORMAT_NCHW, DATA_TYPE_FLOAT, std::vector<float>(8, 9.0f));
    LayerNormLayerParam one = *LayerNormOver(1), three_dims = *LayerNormOver(3);
    // A plain LayerParam carries no layer norm fields, so the layer has to refuse it by its type.
    LayerParam other;
    // The rows after the wrong parameter type are: beta left out, three dims to reduce on an x of
    // rank 2, a beta of three values for groups of four, an x with no elements, and a data type
    // the layer does not compute. Inputs and type are otherwise valid in each row, so the message
    // shows which check refused the call.
    const struct {
        LayerParam* param;
        std::vector<Blob*> inputs;
        Blob* output;
        int code;
        const char* message;
    } cases[] = {
        {&other, {x, four, four}, y, KRNERR_PARAM_ERR, "Error: param is nil"},
        {&one, {x, four}, y, KRNERR_PARAM_ERR, "Error: LayerNorm has invalid inputs"},
        {&three_dims, {x, four, four}, y, KRNERR_PARAM_ERR, "Error: LayerNorm has invalid inputs"},
        {&one, {x, four, three}, y, KRNERR_PARAM_ERR, "Error: LayerNorm has invalid inputs"},
        {&one, {empty, four, four}, empty, KRNERR_INST_ERR, "Error: blob count is zero"},
        {&one, {bf16, four, four}, bf16, KRNERR_MODEL_ERR, "Error: ArmLayerNormLayerAcc layer acc dont support datatype"},
    };
    for (const auto& c : cases) {
        const Status status = nimbo_test::RunAcc(LAYER_LAYER_NORM, c.param, nullptr, c.inputs, {c.output}, DEVICE_ARM);
        EXPECT_EQ(static_cast<int>(status), c.code) << c.message;
        EXPECT_EQ(status.message(), c.message);
    }
    EXPECT_EQ(nimbo_test::ArmBlobValues(y), std::vector<float>(8, 9.0f));
}

TEST(ArmLayerNormTest, MatchesTheCpuDevice) {
    // Around 0, and around 4000 and -30000 with the same spread: the variance
    // is taken around the mean, and a float mean's rounding (an ulp of 4000 is
    // 2.4e-4) is taken out of each deviation.
    for (float offset : {0.0f, 4000.0f, -30000.0f}) {
        SCOPED_TRACE(offset);
        auto x = nimbo_test::RandomFloats(5 * 6 * 7, 11, -3.0f, 3.0f);
        // Adding the offset rounds in float, near -30000 to steps of 2^-9, or about 0.002. This
        // happens before x is handed over, so it is part of the input and not a difference between
        // the devices.
        for (float& v : x) v += offset;
        const auto gamma = nimbo_test::RandomFloats(42, 12), beta = nimbo_test::RandomFloats(42, 13);
        // Two trailing dims give five groups of 6 * 7 = 42, the length of gamma and beta. The
        // lambda reads the captured tensors without changing them, so each harness it fills gets
        // the same data.
        nimbo_test::ExpectArmMatchesNaive(LAYER_LAYER_NORM, LayerNormOver(2), [&](LayerHarness& h) {
            h.AddInput({5, 6, 7}, DATA_TYPE_FLOAT, x);
            h.AddInput({6, 7}, DATA_TYPE_FLOAT, gamma);
            h.AddInput({6, 7}, DATA_TYPE_FLOAT, beta);
            h.AddOutput();
        });
    }
}

}  // namespace
}  // namespace krni
