/*
 * Checks the ARM fully connected layer for float, bfloat16 and int8 data. The float paths build
 * random weights and inputs, run the layer in both layouts and compare it with a plain double sum,
 * while the int8 test repeats the exact integer sum and its requantisation. Two further tests
 * drive the acc object directly, because they need a second Init or a Reshape between runs on the
 * same weights. The last one lists bad setups that Init has to refuse, each with its code and
 * message.
 */
#include "krn/device/arm/acc/arm_inner_product_layer_acc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "krn/core/blob_int8.h"
#include "krn/device/arm/arm_context.h"
#include "krn/interpreter/layer_param/inner_product_layer_param.h"
#include "krn/utils/bfp16.h"
#include "krn/utils/naive_compute/float2int8.h"
#include "support/arm_layer_harness.h"
#include "support/expect_near.h"
#include "support/test_values.h"

namespace krni {
namespace {

using nimbo_test::ArmLayerHarness;
using nimbo_test::BlobFactory;

// One fully connected layer: oc outputs over items of ic x h x w values.
struct FcCase {
    // The first entry is the batch; the product of the others is the item length k that the
    // weights must match.
    DimsVector in_dims;
    int oc = 0;
    bool bias = true;
};

// Axis 1 makes the layer flatten everything after the batch into one item.
std::shared_ptr<InnerProductLayerParam> FcParam(int oc, bool bias) {
    auto p = std::make_shared<InnerProductLayerParam>();
    p->num_output = oc;
    p->has_bias = bias;
    p->axis = 1;
    return p;
}

// Multiplies all dims but the batch, so {2, 3, 2, 2} gives 12; with the batch alone the result is
// 1.
long FcItemLength(const DimsVector& dims) {
    long k = 1;
    for (size_t i = 1; i < dims.size(); ++i) k *= dims[i];
    return k;
}

std::shared_ptr<InnerProductLayerResource> FcFloatResource(int oc, long k, bool bias, uint32_t seed) {
    auto r = std::make_shared<InnerProductLayerResource>();
    // Weights are stored output by output, k values each, which is the order FcReference reads
    // them in.
    r->weight_handle = BlobFactory::Buffer(nimbo_test::RandomFloats(oc * k, seed));
    // The bias takes the next seed so that it does not repeat the first weights, and without a
    // bias the handle stays empty.
    if (bias) r->bias_handle = BlobFactory::Buffer(nimbo_test::RandomFloats(oc, seed + 1));
    return r;
}

// out[b][o] = bias[o] + sum_k in[b][k] * w[o][k], in double.
std::vector<double> FcReference(const std::vector<float>& in, const InnerProductLayerResource& r, long batch,
                                long k, int oc, bool bias) {
    const float* w = r.weight_handle.data<float>();
    std::vector<double> out(batch * oc);
    for (long b = 0; b < batch; ++b) {
        for (int o = 0; o < oc; ++o) {
            double acc = bias ? r.bias_handle.data<float>()[o] : 0.0;
            // The cast comes before the multiplication, so the product is formed in double and the
            // float path is measured against a far smaller rounding error.
            for (long i = 0; i < k; ++i) acc += double(in[b * k + i]) * w[o * k + i];
            out[b * oc + o] = acc;
        }
    }
    return out;
}

std::vector<float> RunFc(const FcCase& c, const std::shared_ptr<InnerProductLayerResource>& r,
                         const std::vector<float>& in, DataType type, DataFormat format) {
    ArmLayerHarness h(LAYER_INNER_PRODUCT, FcParam(c.oc, c.bias), r);
    h.AddInput(c.in_dims, type, in, "", format);
    // The output takes the input's data type, so a bfloat16 case also rounds its results.
    h.AddOutput("", type);
    EXPECT_EQ(h.Init(), KRN_OK);
    EXPECT_EQ(h.Forward(), KRN_OK);
    return h.OutputValues();
}

TEST(ArmInnerProductTest, FloatMatchesReferenceInBothLayouts) {
    // oc 10 goes through the temporary (two pad lanes); oc 8 on 16 x 1 x 1
    // items writes straight into the output; no bias starts from zeros.
    const std::vector<FcCase> cases = {
        {{2, 3, 2, 2}, 10, true}, {{1, 16, 1, 1}, 8, true}, {{3, 5, 1, 3}, 7, false}, {{2, 4, 3, 3}, 12, true}};
    for (const FcCase& c : cases) {
        const long k = FcItemLength(c.in_dims);
        auto r = FcFloatResource(c.oc, k, c.bias, 11);
        const std::vector<float> in = nimbo_test::RandomFloats(c.in_dims[0] * k, 5);
        const std::vector<double> want = FcReference(in, *r, c.in_dims[0], k, c.oc, c.bias);
        SCOPED_TRACE(c.oc);
        // One reference serves both runs: an item is read in C, H, W order whichever way it is
        // stored, so a packed input with several pixels has to be reordered to meet its weights.
        nimbo_test::ExpectNear(RunFc(c, r, in, DATA_TYPE_FLOAT, DATA_FORMAT_NC4HW4), want, 1e-4);
        nimbo_test::ExpectNear(RunFc(c, r, in, DATA_TYPE_FLOAT, DATA_FORMAT_NCHW), want, 1e-4);
    }
}

TEST(ArmInnerProductTest, Bfloat16MatchesReference) {
    // ic 6 on hw 1: rows carry two zero columns (K4 = 8); hw 4 repacks rows.
    for (const FcCase& c : std::vector<FcCase>{{{1, 6, 1, 1}, 5, true}, {{2, 3, 2, 2}, 6, true}}) {
        const long k = FcItemLength(c.in_dims);
        auto r = FcFloatResource(c.oc, k, c.bias, 21);
        std::vector<float> in = nimbo_test::RandomFloats(c.in_dims[0] * k, 6);
        // Rounding the inputs to bfloat16 first gives the reference the values the layer sees, so
        // the rounding of the input does not count as an error.
        for (float& v : in) v = static_cast<float>(bfp16_struct(v));
        const std::vector<double> want = FcReference(in, *r, c.in_dims[0], k, c.oc, c.bias);
        // The bound is much wider than for float: between 4 and 8 neighbouring bfloat16 values are
        // already 1/32 apart.
        nimbo_test::ExpectNear(RunFc(c, r, in, DATA_TYPE_BFP16, DATA_FORMAT_NC4HW4), want, 5e-2);
        nimbo_test::ExpectNear(RunFc(c, r, in, DATA_TYPE_BFP16, DATA_FORMAT_NCHW), want, 5e-2);
    }
}

// Int8 layer: per-output weight scales, output scales y; weights W[o][k].
struct FcInt8Setup {
    DimsVector in_dims;
    int oc = 0;
    bool bias = true;
    // Holds either one scale for all outputs or one per output; the expected value below picks by
    // the size.
    std::vector<float> w_scale;
    // Same one-or-all rule. A scale of 0 makes the expected output 0 and avoids a division by
    // zero.
    std::vector<float> y_scale;
};

TEST(ArmInnerProductTest, Int8MatchesExactSumRequantised) {
    const std::vector<FcInt8Setup> cases = {
        {{2, 3, 2, 2}, 6, true, {0.02f}, {0.1f, 0.0f, 0.05f, 0.1f, 0.2f, 0.1f}},
        {{1, 8, 1, 1}, 5, false, {0.01f, 0.02f, 0.03f, 0.04f, 0.05f}, {0.07f}},
    };
    for (const FcInt8Setup& c : cases) {
        const long k = FcItemLength(c.in_dims);
        const long batch = c.in_dims[0];
        std::vector<int8_t> in(batch * k), w(c.oc * k);
        const std::vector<uint8_t> bytes = nimbo_test::RandomBytes(in.size() + w.size(), 9);
        // One random stream feeds both arrays, inputs first and weights after them. The cast
        // spreads the bytes over the whole signed range, so 200 becomes -56.
        for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<int8_t>(bytes[i]);
        for (size_t i = 0; i < w.size(); ++i) w[i] = static_cast<int8_t>(bytes[in.size() + i]);
        auto r = std::make_shared<InnerProductLayerResource>();
        r->weight_handle = RawBuffer(static_cast<int>(w.size()), reinterpret_cast<char*>(w.data()));
        r->weight_handle.SetDataType(DATA_TYPE_INT8);
        r->scale_handle = BlobFactory::Buffer(c.w_scale);
        std::vector<int32_t> bias(c.oc);
        // Gives biases of both signs, from -2000 for output 0 to 3000 for output 5 in the first
        // case.
        for (int o = 0; o < c.oc; ++o) bias[o] = 1000 * (o - 2);
        if (c.bias) {
            // The size is in bytes, four per int32 value, so the type has to be set separately.
            r->bias_handle = RawBuffer(c.oc * 4, reinterpret_cast<char*>(bias.data()));
            r->bias_handle.SetDataType(DATA_TYPE_INT32);
        }
        ArmLayerHarness h(LAYER_INNER_PRODUCT, FcParam(c.oc, c.bias), r);
        h.AddInt8Input(c.in_dims, in, {0.5f});
        // The dims are left empty here; the size check after Forward shows that the layer has
        // filled them in.
        h.AddOutput(h.blobs.MakeInt8({}, {}, c.y_scale, {0}, "fc_out8"));
        ASSERT_EQ(h.Init(), KRN_OK);
        ASSERT_EQ(h.Forward(), KRN_OK);
        const std::vector<float> got = h.OutputValues();
        ASSERT_EQ(got.size(), static_cast<size_t>(batch * c.oc));
        for (long b = 0; b < batch; ++b) {
            for (int o = 0; o < c.oc; ++o) {
                // Sums stay exact: twelve products of at most 16384 plus a bias of 3000 are below
                // 2^24, so the later conversion to float loses nothing either.
                int64_t acc = c.bias ? bias[o] : 0;
                for (long i = 0; i < k; ++i) acc += int64_t(in[b * k + i]) * w[o * k + i];
                const float y = c.y_scale[c.y_scale.size() == 1 ? 0 : o];
                // The input scale of 0.5 does not enter the factor. With weight scale 0.02 and
                // output scale 0.1 the factor is 0.2, so a sum of 300 becomes 60.
                const float factor = y > 0 ? c.w_scale[c.w_scale.size() == 1 ? 0 : o] / y : 0.0f;
                EXPECT_EQ(got[b * c.oc + o], float2int8(static_cast<float>(acc) * factor)) << b << "," << o;
            }
        }
    }
}

TEST(ArmInnerProductTest, SecondInitKeepsTheFirstWeights) {
    auto p = FcParam(4, true);
    auto r = FcFloatResource(4, 4, true, 31);
    BlobFactory blobs;
    ArmContext context;
    std::vector<Blob*> inputs = {
        nimbo_test::MakeArmBlob(blobs, {1, 4}, DATA_FORMAT_NCHW, DATA_TYPE_FLOAT, nimbo_test::RandomFloats(4, 7))};
    std::vector<Blob*> outputs = {nimbo_test::MakeArmBlob(blobs, {1, 4}, DATA_FORMAT_NCHW)};
    ArmInnerProductLayerAcc acc;
    ASSERT_EQ(acc.Init(&context, p.get(), r.get(), inputs, outputs), KRN_OK);
    ASSERT_EQ(acc.Forward(inputs, outputs), KRN_OK);
    const std::vector<float> first = nimbo_test::ArmBlobValues(outputs[0]);
    // Overwrites the caller's weights after the first run. If the second Init read them again, the
    // outputs would change and the last comparison would fail.
    for (int i = 0; i < 16; ++i) r->weight_handle.data<float>()[i] = 100.0f;
    r->bias_handle.data<float>()[0] = 100.0f;
    ASSERT_EQ(acc.Init(&context, p.get(), r.get(), inputs, outputs), KRN_OK);
    ASSERT_EQ(acc.Forward(inputs, outputs), KRN_OK);
    EXPECT_EQ(nimbo_test::ArmBlobValues(outputs[0]), first);
}

// The weights are laid out for one item length (C*H*W): a reshape that
// keeps it runs, one to another length is refused at Reshape, and at Forward
// should a caller skip the Reshape.
TEST(ArmInnerProductTest, ReshapeKeepsTheItemLength) {
    auto p = FcParam(2, true);
    auto r = FcFloatResource(2, 16, true, 41);
    BlobFactory blobs;
    ArmContext context;
    Blob* in = nimbo_test::MakeArmBlob(blobs, {1, 4, 2, 2}, DATA_FORMAT_NC4HW4, DATA_TYPE_FLOAT,
                                       nimbo_test::RandomFloats(16, 43));
    Blob* out = nimbo_test::MakeArmBlob(blobs, {1, 2, 1, 1}, DATA_FORMAT_NC4HW4);
    ArmInnerProductLayerAcc acc;
    ASSERT_EQ(acc.Init(&context, p.get(), r.get(), {in}, {out}), KRN_OK);
    // 16 * 1 * 1 is the same item length as 4 * 2 * 2, and the packed data needs 16 floats either
    // way, so the buffer can stay.
    in->GetBlobDesc().dims = {1, 16, 1, 1};
    ASSERT_EQ(acc.Reshape({in}, {out}), KRN_OK);
    EXPECT_EQ(acc.Forward({in}, {out}), KRN_OK);
    // The item length drops to 4 * 1 * 2 = 8, while the weights were laid out for 16.
    in->GetBlobDesc().dims = {1, 4, 1, 2};
    // Both calls are expected to fail, so what they print to stderr is kept out of the test log.
    testing::internal::CaptureStderr();
    const Status reshaped = acc.Reshape({in}, {out});
    // Runs although Reshape has just failed, with the wrong dims still in place, to show that
    // Forward checks them itself.
    const Status forwarded = acc.Forward({in}, {out});
    testing::internal::GetCapturedStderr();
    for (const Status& status : {reshaped, forwarded}) {
        EXPECT_EQ(status, KRNERR_PARAM_ERR);
        EXPECT_EQ(status.message(), "ARM InnerProduct weights do not match the layer");
    }
}

TEST(ArmInnerProductTest, RefusalsBeforeAnyBuffer) {
    // One bad setup. Each row breaks a single thing, so its message cannot come from another
    // check.
    struct Refusal {
        std::string what;
        int axis;
        // The item is 2 * 2 * 2 = 8 values and there are 3 outputs, so 24 is the right count and
        // 23 is one short.
        long weights;
        DataType weight_type;
        // Used for the output as well, so input and output do not disagree in type.
        DataType input_type;
        int code;
        std::string message;
    };
    const std::vector<Refusal> rows = {
        // The layer's data types, before the acc, on every device.
        {"int32 input", 1, 24, DATA_TYPE_FLOAT, DATA_TYPE_INT32, KRNERR_PARAM_ERR,
         "layer layer (InnerProduct) computes float or quantised int8 data only: blob input0 holds int32"},
        {"axis 0", 0, 24, DATA_TYPE_FLOAT, DATA_TYPE_FLOAT, KRNERR_PARAM_ERR,
         "ARM InnerProduct weights do not match the layer"},
        // The layer's shape step, before the acc, on every device.
        {"too few weights", 1, 23, DATA_TYPE_FLOAT, DATA_TYPE_FLOAT, KRNERR_PARAM_ERR,
         "InnerProductLayer layer: the weights hold 23 values where 3 outputs of input length 8 need 24"},
        {"int8 weights, float input", 1, 24, DATA_TYPE_INT8, DATA_TYPE_FLOAT, KRNERR_MODEL_ERR,
         "ARM InnerProduct weight data type does not match input"},
    };
    for (const Refusal& row : rows) {
        SCOPED_TRACE(row.what);
        auto p = FcParam(3, false);
        p->axis = row.axis;
        auto r = std::make_shared<InnerProductLayerResource>();
        r->weight_handle = BlobFactory::Buffer(std::vector<float>(row.weights, 0.5f), row.weight_type);
        ArmLayerHarness h(LAYER_INNER_PRODUCT, p, r);
        h.AddInput({1, 2, 2, 2}, row.input_type);
        h.AddOutput("", row.input_type);
        // No values are passed in, as the refusal is expected from Init, before Forward would need
        // them.
        const Status status = h.Init();
        EXPECT_EQ(static_cast<int>(status), row.code);
        EXPECT_EQ(status.message(), row.message);
    }
}

}  // namespace
}  // namespace krni
