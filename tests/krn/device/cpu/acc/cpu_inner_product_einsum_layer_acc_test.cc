/*
 * Checks matrix products on the CPU against plain loops written out in the tests. The inner
 * product part calls RunAcc with weights, biases, scales and zero points in a resource, once in
 * float and once in int8. The einsum part goes through a helper that builds a layer from an
 * equation, so that Init prepares the plan Forward uses; a second test bypasses it and hands the
 * kernel plans of its own. Expected sums are kept in double so that their rounding stays well
 * below the tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "krn/device/cpu/acc/cpu_einsum_layer_acc.h"
#include "krn/device/cpu/acc/cpu_inner_product_layer_acc.h"
#include "krn/interpreter/layer_param/einsum_layer_param.h"
#include "krn/interpreter/layer_param/inner_product_layer_param.h"
#include "krn/utils/naive_compute/float2int8.h"
#include "support/blob_factory.h"
#include "support/layer_harness.h"
#include "support/test_values.h"
#include "support/expect_near.h"

namespace krni {
namespace {

using nimbo_test::ExpectNear;

using nimbo_test::Wave;

using nimbo_test::BlobFactory;
using nimbo_test::LayerHarness;
using nimbo_test::RunAcc;

// An input of 2 x 2 x 3 x 3 counts as two rows of 2 * 3 * 3 = 18 values. Ten outputs then need 10
// * 18 = 180 weights, stored output by output.
TEST(CpuInnerProductLayerAccTest, FloatFlattensEverythingAfterTheBatch) {
    const std::vector<float> x = Wave(36), w = Wave(180, 0.5f), b = Wave(10, 0.2f);
    InnerProductLayerParam param;
    param.has_bias = 1;
    InnerProductLayerResource resource;
    resource.weight_handle = BlobFactory::Buffer(w);
    resource.bias_handle   = BlobFactory::Buffer(b);
    BlobFactory blobs;
    Blob* in  = blobs.Make({2, 2, 3, 3}, DATA_TYPE_FLOAT, x);
    Blob* out = blobs.Make({2, 10});
    ASSERT_EQ(RunAcc(LAYER_INNER_PRODUCT, &param, &resource, {in}, {out}), KRN_OK);
    const std::vector<float> got = BlobFactory::Values(out);
    for (int n = 0; n < 2; ++n)
        for (int o = 0; o < 10; ++o) {
            double sum = b[o];
            for (int k = 0; k < 18; ++k) sum += double(w[o * 18 + k]) * x[n * 18 + k];  // K = 18
            EXPECT_NEAR(got[n * 10 + o], sum, 1e-5) << n << " " << o;
        }

    // One weight fewer than the 180 needed.
    resource.weight_handle = BlobFactory::Buffer(Wave(179));
    const Status short_weights = RunAcc(LAYER_INNER_PRODUCT, &param, &resource, {in}, {out});
    EXPECT_EQ(static_cast<int>(short_weights), KRNERR_PARAM_ERR);
    EXPECT_EQ(short_weights.message(), "Error: InnerProductLayerResource does not fit the layer");
}

// Both zero points are subtracted before multiplying. For output 0 the products are 16, 48, 55 and
// -8, in sum 111; with the bias 30 that is 141, and 141 * 0.05 / 0.25 + 3 = 31.2 goes into
// float2int8.
TEST(CpuInnerProductLayerAccTest, Int8WithZeroPoints) {
    const std::vector<float> w = {3, -7, 12, 5, -1, 8, -20, 2};  // 2 x 4
    const std::vector<int8_t> x = {10, -4, 7, 0};
    InnerProductLayerParam param;
    param.has_bias = 1;
    InnerProductLayerResource resource;
    resource.weight_handle     = BlobFactory::Buffer(w, DATA_TYPE_INT8);
    resource.bias_handle       = BlobFactory::Buffer({30, -12}, DATA_TYPE_INT32);
    resource.scale_handle      = BlobFactory::Buffer({0.05f, 0.02f});
    resource.zero_point_handle = BlobFactory::Buffer({1, -2}, DATA_TYPE_INT8);
    // An output scale of 0 cannot be divided by; the expected result is then the bare zero point
    // of each channel.
    for (float output_scale : {0.25f, 0.0f}) {
        BlobFactory blobs;
        BlobInt8* in  = blobs.MakeInt8({1, 4}, x, {1.0f}, {2});
        // A zero point per channel beside a scale per channel.
        BlobInt8* out = blobs.MakeInt8({1, 2}, {}, {output_scale, output_scale}, {3, -5});
        ASSERT_EQ(RunAcc(LAYER_INNER_PRODUCT, &param, &resource, {in}, {out}), KRN_OK);
        std::vector<float> want;
        for (int o = 0; o < 2; ++o) {
            double acc = o == 0 ? 30 : -12;
            // The weight zero point differs per output, 1 and -2, while the input has a single
            // one, 2.
            for (int k = 0; k < 4; ++k) acc += (w[o * 4 + k] - (o == 0 ? 1 : -2)) * (x[k] - 2.0);
            const double y = output_scale > 0 ? acc * (o == 0 ? 0.05 : 0.02) / output_scale : 0.0;
            want.push_back(float2int8(static_cast<float>(y + (o == 0 ? 3 : -5))));
        }
        EXPECT_EQ(BlobFactory::Values(out), want) << output_scale;  // scale 0: the zero points
    }
}

// Runs an equation through the Einsum layer, which writes the plan.
std::vector<float> Einsum(const std::string& equation, const DimsVector& a_dims, const std::vector<float>& a,
                          const DimsVector& b_dims, const std::vector<float>& b, Status* status = nullptr) {
    // Init and Forward share one status, and Forward is skipped when Init fails. A failed run
    // yields an empty vector, and a caller that needs the reason passes a status pointer.
    auto param      = std::make_shared<EinsumLayerParam>();
    param->equation = equation;
    LayerHarness harness(LAYER_EINSUM, param);
    harness.AddInput(a_dims, DATA_TYPE_FLOAT, a);
    harness.AddInput(b_dims, DATA_TYPE_FLOAT, b);
    harness.AddOutput();
    Status s = harness.Init();
    if (s == KRN_OK) s = harness.Forward();
    if (status) *status = s;
    return s == KRN_OK ? harness.OutputValues() : std::vector<float>();
}

// Covers a shared index that is summed, a batch index kept in front, a contraction down to one
// number, and an index found in one operand alone.
TEST(CpuEinsumLayerAccTest, TwoOperandContractions) {
    // The same values are reshaped for each equation: 24 are 6 x 4, 2 x 3 x 4 or 3 x 8, and 40 are
    // 4 x 10 or 2 x 4 x 5. The last two equations use just the first 24 and the first 5 values of
    // b.
    const std::vector<float> a = Wave(24), b = Wave(40, 0.7f);
    std::vector<double> mm, bmm, outer;
    for (int i = 0; i < 6; ++i)  // ij;jk->ik with i 6, j 4, k 10
        for (int k = 0; k < 10; ++k) {
            double s = 0;
            for (int j = 0; j < 4; ++j) s += double(a[i * 4 + j]) * b[j * 10 + k];
            mm.push_back(s);
        }
    ExpectNear(Einsum("ij;jk->ik", {6, 4}, a, {4, 10}, b), mm);
    for (int n = 0; n < 2; ++n)  // bij;bjk->bik with b 2, i 3, j 4, k 5
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 5; ++k) {
                double s = 0;
                // The batch index n selects a 3 x 4 block in a and a 4 x 5 block in b, so both
                // offsets start with it.
                for (int j = 0; j < 4; ++j) s += double(a[(n * 3 + i) * 4 + j]) * b[(n * 4 + j) * 5 + k];
                bmm.push_back(s);
            }
    ExpectNear(Einsum("bij;bjk->bik", {2, 3, 4}, a, {2, 4, 5}, b), bmm);
    double dot = 0;
    for (int i = 0; i < 24; ++i) dot += double(a[i]) * b[i];
    ExpectNear(Einsum("i;i->", {24}, a, {24}, b), {dot});
    for (int i = 0; i < 3; ++i)  // ij;k->ik: j only in the first operand is summed away
        for (int k = 0; k < 5; ++k) {
            double s = 0;
            // As k does not depend on j, the row of a is summed first and then multiplied by each
            // b[k].
            for (int j = 0; j < 8; ++j) s += a[i * 8 + j];
            outer.push_back(s * b[k]);
        }
    ExpectNear(Einsum("ij;k->ik", {3, 8}, a, {5}, b), outer);
}

TEST(CpuEinsumLayerAccTest, RefusesOtherOperandCountsAndForeignPlans) {
    BlobFactory blobs;
    Blob* a   = blobs.Make({2, 2});
    Blob* out = blobs.Make({2, 2});
    EinsumLayerParam param;
    // The param is still at its defaults, yet the message names the operand count, so that is
    // checked before the plan.
    const Status one = RunAcc(LAYER_EINSUM, &param, nullptr, {a}, {out});
    EXPECT_EQ(static_cast<int>(one), KRNERR_MODEL_ERR);
    EXPECT_EQ(one.message(), "Error: Einsum supports two operands only");
    // A plan whose operand dims do not match the inputs.
    param.output_rank         = 2;
    param.last_operand_of_dim = {1, 1};
    param.axis_orders         = {{0, 1}, {0, 1}};
    // The plan claims 2 x 3 for the first operand while the blob is 2 x 2. Running it would step
    // through the data with the wrong extents.
    param.operand_dims        = {{2, 3}, {2, 2}};
    EXPECT_EQ(RunAcc(LAYER_EINSUM, &param, nullptr, {a, a}, {out}).message(), "Error: EinsumLayerParam is invalid");
    EXPECT_EQ(RunAcc(LAYER_EINSUM, nullptr, nullptr, {a, a}, {out}).message(), "Error: EinsumLayerParam is nil");
}

}  // namespace
}  // namespace krni
