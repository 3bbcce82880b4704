/*
 * Checks layers that copy, reshape, reorder, fill or convert blob data, and which layer kinds the
 * CPU device can create. RunAcc covers cases where the test fixes the output dims. LayerHarness
 * covers those where Init must work them out, and in constant folding mode it also gets the values
 * of shape inputs as constants. Ramp supplies values counting up from 0, so that an output value
 * tells which input element it came from. The last test compares the device's registrations with a
 * list kept here, which must change along with them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "krn/core/abstract_device.h"
#include "krn/interpreter/layer_param/cast_layer_param.h"
#include "krn/interpreter/layer_param/const_layer_param.h"
#include "krn/interpreter/layer_param/expand_layer_param.h"
#include "krn/interpreter/layer_param/flatten_layer_param.h"
#include "krn/interpreter/layer_param/permute_layer_param.h"
#include "krn/interpreter/layer_param/reformat_layer_param.h"
#include "krn/interpreter/layer_param/reshape_layer_param.h"
#include "krn/interpreter/layer_param/splitv_layer_param.h"
#include "krn/utils/dims_vector_utils.h"
#include "krn/utils/blob_data_utils.h"
#include "support/blob_factory.h"
#include "support/layer_harness.h"
#include "support/test_values.h"

namespace krni {
namespace {

using nimbo_test::Ramp;

using nimbo_test::BlobFactory;
using nimbo_test::LayerHarness;
using nimbo_test::RunAcc;

// Builds a reshape record whose num_axes agrees with the length of shape. An empty shape leaves
// the target to a second input, and type 1 makes the layer read the input with channels last.
std::shared_ptr<ReshapeLayerParam> ReshapeParam(std::vector<int> shape, int type = 0) {
    auto param          = std::make_shared<ReshapeLayerParam>();
    param->shape        = shape;
    param->num_axes     = static_cast<int>(shape.size());
    param->reshape_type = type;
    return param;
}

TEST(CpuShapeCopyLayerAccTest, ReshapeFromShapeInputGeneralisesTheRecord) {
    auto param = ReshapeParam({});
    LayerHarness h(LAYER_RESHAPE, param);
    // The target dims are the values of input1, so they must be known while Init sizes the output.
    h.runtime_mode = RUNTIME_MODE_CONST_FOLD;
    h.AddInput({1, 3, 4, 5}, DATA_TYPE_FLOAT, Ramp(60));
    h.AddInput({3}, DATA_TYPE_INT32, {1, 3, 20});
    h.AddConstant("input0", {1, 3, 4, 5}, DATA_TYPE_FLOAT, Ramp(60));
    h.AddConstant("input1", {3}, DATA_TYPE_INT32, {1, 3, 20});
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    ASSERT_EQ(h.Forward(), KRN_OK);
    EXPECT_EQ(h.output(0)->GetBlobDesc().dims, (DimsVector{1, 3, 20}));
    EXPECT_EQ(h.OutputValues(), Ramp(60));
    // The run writes the shape back into the shared param in general form. 1 and 3 equal the
    // input's own extents and become 0, meaning copy; 20 is the rest, 4 * 5, and becomes -1.
    EXPECT_EQ(param->shape, (std::vector<int>{0, 0, -1}));

    // The generalised record fits a later input size.
    LayerHarness later(LAYER_RESHAPE, param);
    later.AddInput({1, 3, 8, 5});
    later.AddOutput();
    ASSERT_EQ(later.Init(), KRN_OK);
    // Works only after the first harness has filled param: the zeros copy 1 and 3, and -1 becomes
    // 120 / (1 * 3) = 40.
    EXPECT_EQ(later.output(0)->GetBlobDesc().dims, (DimsVector{1, 3, 40}));

    // A float shape input is refused when the layer is made, naming it and
    // the blob.
    LayerHarness bad(LAYER_RESHAPE, ReshapeParam({}));
    // Uses a new empty record, because the one above already holds a shape.
    bad.runtime_mode = RUNTIME_MODE_CONST_FOLD;
    bad.AddInput({2, 2});
    bad.AddInput({1}, DATA_TYPE_FLOAT, {4});
    bad.AddConstant("input0", {2, 2}, DATA_TYPE_FLOAT, {1, 2, 3, 4});
    bad.AddConstant("input1", {1}, DATA_TYPE_FLOAT, {4});
    bad.AddOutput();
    Status status = bad.Init();
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(),
              "layer layer (Reshape) reads the values of blob input1 as int32 or int64, and it holds float");
}

TEST(CpuShapeCopyLayerAccTest, ReshapeInNhwcOrder) {
    for (DataType type : {DATA_TYPE_FLOAT, DATA_TYPE_HALF, DATA_TYPE_INT8, DATA_TYPE_INT32}) {
        SCOPED_TRACE(type);
        LayerHarness h(LAYER_RESHAPE, ReshapeParam({1, 8}, 1));
        h.AddInput({1, 2, 2, 2}, type, Ramp(8));
        h.AddOutput("", type);
        ASSERT_EQ(h.Init(), KRN_OK);
        ASSERT_EQ(h.Forward(), KRN_OK);
        // Channel 0 holds 0 to 3 and channel 1 holds 4 to 7. Read with channels last, each
        // position gives its two channels in turn: 0, 4, then 1, 5 and so on.
        EXPECT_EQ(h.OutputValues(), (std::vector<float>{0, 4, 1, 5, 2, 6, 3, 7}));
    }
    // In place (the planner gave the output the input's memory) as well.
    BlobFactory blobs;
    Blob* in  = blobs.Make({1, 2, 2, 2}, DATA_TYPE_FLOAT, Ramp(8));
    Blob* out = blobs.Make({1, 8}, DATA_TYPE_FLOAT);
    // Both blobs now share memory. Writing straight through would put 4 into slot 1 before the 1
    // there had been read, so the layer has to work from a copy of the values.
    out->SetHandle(in->GetHandle());
    auto param = ReshapeParam({1, 8}, 1);
    ASSERT_EQ(RunAcc(LAYER_RESHAPE, param.get(), nullptr, {in}, {out}), KRN_OK);
    EXPECT_EQ(BlobFactory::Values(out), (std::vector<float>{0, 4, 1, 5, 2, 6, 3, 7}));

    // Channels-last order is refused for an output of five dims, although the element count of 8
    // matches.
    Blob* five = blobs.Make({1, 2, 2, 2, 1});
    Status status = RunAcc(LAYER_RESHAPE, param.get(), nullptr, {in}, {five});
    EXPECT_EQ(status, KRNERR_MODEL_ERR);
    EXPECT_EQ(status.message(), "Error: CpuReshapeLayerAcc failed!\n");
}

TEST(CpuShapeCopyLayerAccTest, CopyKindsRequireEqualCounts) {
    FlattenLayerParam flatten;
    ReshapeLayerParam reshape;
    LayerParam plain;
    struct Case {
        LayerType type;
        LayerParam* param;
    };
    // These kinds change the dims and not the order of the values, so a flat copy is the whole job
    // and the same checks fit them all.
    for (const Case& c : {Case{LAYER_FLATTEN, &flatten}, Case{LAYER_SQUEEZE, &plain}, Case{LAYER_UNSQUEEZE, &plain},
                          Case{LAYER_RESHAPE, &reshape}}) {
        SCOPED_TRACE(c.type);
        BlobFactory blobs;
        Blob* in = blobs.Make({2, 3}, DATA_TYPE_FLOAT, Ramp(6));
        // {2, 3} and {6, 1} both hold 6 elements; the dims themselves need not agree.
        Blob* ok = blobs.Make({6, 1});
        ASSERT_EQ(RunAcc(c.type, c.param, nullptr, {in}, {ok}), KRN_OK);
        EXPECT_EQ(BlobFactory::Values(ok), Ramp(6));
        // 12 elements against 6: a copy of the output's size would read past the input.
        Blob* big = blobs.Make({4, 3});
        EXPECT_EQ(RunAcc(c.type, c.param, nullptr, {in}, {big}), KRNERR_PARAM_ERR);
    }
    BlobFactory blobs;
    Blob* in = blobs.Make({2});
    // The pointer is not null, but a plain LayerParam is no FlattenLayerParam, and the layer
    // reports that as a nil param. The input can double as the output because nothing is copied.
    EXPECT_EQ(RunAcc(LAYER_FLATTEN, &plain, nullptr, {in}, {in}).message(), "Error: FlattenLayerParam is nil");
}

TEST(CpuShapeCopyLayerAccTest, PermuteMovesElementsOfEveryWidth) {
    const std::vector<float> x = Ramp(24);
    std::vector<float> expected;
    // Walks the output in its own order, height, width, channel, and finds each value in the input
    // layout. The second output value has c = 1, h = 0, w = 0 and is x[(1 * 3 + 0) * 4 + 0] =
    // x[12].
    for (int h = 0; h < 3; ++h)
        for (int w = 0; w < 4; ++w)
            for (int c = 0; c < 2; ++c) expected.push_back(x[(c * 3 + h) * 4 + w]);
    // Covers elements of 1, 2, 4 and 8 bytes. The values 0 to 23 are exact in all of these types,
    // so one expected list serves them all.
    for (DataType type : {DATA_TYPE_INT8, DATA_TYPE_FLOAT, DATA_TYPE_HALF, DATA_TYPE_INT64, DATA_TYPE_BFP16}) {
        SCOPED_TRACE(type);
        auto param    = std::make_shared<PermuteLayerParam>();
        // Output axis i takes input axis orders[i], which turns {1, 2, 3, 4} into {1, 3, 4, 2}.
        param->orders = {0, 2, 3, 1};
        LayerHarness h(LAYER_PERMUTE, param);
        h.AddInput({1, 2, 3, 4}, type, x);
        h.AddOutput("", type);
        ASSERT_EQ(h.Init(), KRN_OK);
        EXPECT_EQ(h.output(0)->GetBlobDesc().dims, (DimsVector{1, 3, 4, 2}));
        ASSERT_EQ(h.Forward(), KRN_OK);
        EXPECT_EQ(h.OutputValues(), expected);
    }
    // A record that is no permutation of the axes would read outside the input.
    BlobFactory blobs;
    PermuteLayerParam repeated;
    repeated.orders = {0, 0};
    Blob* in        = blobs.Make({2, 2});
    EXPECT_EQ(RunAcc(LAYER_PERMUTE, &repeated, nullptr, {in}, {blobs.Make({2, 2})}), KRNERR_PARAM_ERR);
    // A missing param gives a model error, where a bad order gives a param error.
    EXPECT_EQ(RunAcc(LAYER_PERMUTE, nullptr, nullptr, {in}, {in}), KRNERR_MODEL_ERR);
}

// SplitV moves whole elements of the types its acceleration states (int64
// failed every forward, moved as 4-byte words); the layer refuses the
// others, as int8 (a quantised piece needs its own scales), when the
// instance is made, and Forward refuses the same.
TEST(CpuShapeCopyLayerAccTest, SplitVMovesTheElementsItStates) {
    // 3e9 and 5e9 do not fit into int32, so an int64 element that lost its upper half would be
    // noticed. Floats hold both exactly.
    const std::vector<float> x = {3e9f, -3, 5e9f, 7, -8, 9};
    for (DataType type : {DATA_TYPE_FLOAT, DATA_TYPE_INT32, DATA_TYPE_INT64, DATA_TYPE_INT8}) {
        SCOPED_TRACE(type);
        auto param    = std::make_shared<SplitVLayerParam>();
        param->axis   = 1;
        param->slices = {1, 2};
        BlobFactory blobs;
        // The narrower integer types get small values that they can hold.
        Blob* in    = blobs.Make({2, 3}, type, type == DATA_TYPE_INT32 || type == DATA_TYPE_INT8
                                                   ? std::vector<float>{1, -3, 5, 7, -8, 9}
                                                   : x);
        Blob* first = blobs.Make({2, 1}, type);
        Blob* rest  = blobs.Make({2, 2}, type);
        // Made only to ask which types it states; the split itself runs through RunAcc. The caller
        // owns what CreateLayerAcc returns.
        std::unique_ptr<AbstractLayerAcc> acc(GetDevice(DEVICE_NAIVE)->CreateLayerAcc(LAYER_SPLITV));
        const Status status = RunAcc(LAYER_SPLITV, param.get(), nullptr, {in}, {first, rest});
        if (type == DATA_TYPE_INT8) {
            EXPECT_FALSE(acc->ComputesDataType(type));
            // Must agree with the answer above: a type that is not stated may not be computed
            // either.
            EXPECT_EQ(status, KRNERR_MODEL_ERR);
            continue;
        }
        EXPECT_TRUE(acc->ComputesDataType(type));
        ASSERT_EQ(status, KRN_OK);
        // Expected values are read back from the input blob, so they have passed through the same
        // type as the outputs.
        const std::vector<float> values = BlobFactory::Values(in);
        // The slices 1 and 2 cut the axis of extent 3. The first piece takes column 0 of both
        // rows, which is elements 0 and 3; the second takes the other two columns.
        EXPECT_EQ(BlobFactory::Values(first), (std::vector<float>{values[0], values[3]}));
        EXPECT_EQ(BlobFactory::Values(rest), (std::vector<float>{values[1], values[2], values[4], values[5]}));
    }
}

TEST(CpuShapeCopyLayerAccTest, ExpandFromShapeInput) {
    // Expands a ramp of in_dims to the dims given as a second input and returns the first failing
    // status. The results are stored only on success, so after a refusal out and out_dims still
    // hold those of an earlier call.
    auto run = [](const DimsVector& in_dims, DataType shape_type, const std::vector<float>& shape,
                  std::vector<float>* out, DimsVector* out_dims) {
        LayerHarness h(LAYER_EXPAND, std::make_shared<ExpandLayerParam>());
        h.runtime_mode = RUNTIME_MODE_CONST_FOLD;
        const int n    = DimsVectorUtils::Count(in_dims);
        h.AddInput(in_dims, DATA_TYPE_FLOAT, Ramp(n));
        // The explicit int is needed because a braced list does not accept a narrowing from
        // size_t.
        h.AddInput({int(shape.size())}, shape_type, shape);
        h.AddConstant("input0", in_dims, DATA_TYPE_FLOAT, Ramp(n));
        h.AddConstant("input1", {int(shape.size())}, shape_type, shape);
        h.AddOutput();
        Status status = h.Init();
        if (status == KRN_OK) status = h.Forward();
        if (status == KRN_OK) {
            *out      = h.OutputValues();
            *out_dims = h.output(0)->GetBlobDesc().dims;
        }
        return status;
    };
    std::vector<float> out;
    DimsVector dims;
    ASSERT_EQ(run({3, 1}, DATA_TYPE_INT32, {2, 3, 4}, &out, &dims), KRN_OK);
    EXPECT_EQ(dims, (DimsVector{2, 3, 4}));
    // Dims are matched from the right, so {3, 1} is taken as {1, 3, 1}: each value repeats 4 times
    // along the last axis and the block of 12 appears twice. For i = 13, 13 / 4 = 3 and 3 % 3 = 0,
    // the first value again.
    for (int i = 0; i < 24; ++i) EXPECT_EQ(out[i], float((i / 4) % 3)) << i;
    // {3} does not broadcast to {2, 5}; a float shape is not read as ints.
    EXPECT_EQ(run({3}, DATA_TYPE_INT32, {2, 5}, &out, &dims), KRNERR_PARAM_ERR);
    EXPECT_EQ(run({3}, DATA_TYPE_FLOAT, {3}, &out, &dims), KRNERR_PARAM_ERR);
}

TEST(CpuShapeCopyLayerAccTest, ShapeAndSizeWriteInt32Only) {
    BlobFactory blobs;
    LayerParam plain;
    Blob* in    = blobs.Make({2, 3, 4});
    Blob* shape = blobs.Make({3}, DATA_TYPE_INT32);
    ASSERT_EQ(RunAcc(LAYER_SHAPE, &plain, nullptr, {in}, {shape}), KRN_OK);
    EXPECT_EQ(BlobFactory::Values(shape), (std::vector<float>{2, 3, 4}));
    Blob* size = blobs.Make({1}, DATA_TYPE_INT32);
    ASSERT_EQ(RunAcc(LAYER_SIZE, &plain, nullptr, {in}, {size}), KRN_OK);
    EXPECT_EQ(BlobFactory::Values(size), (std::vector<float>{24}));
    // A float output was left untouched with "OK" by the size kind.
    for (LayerType type : {LAYER_SHAPE, LAYER_SIZE}) {
        // Make gives float when no type is named, which is the wrong type wanted here.
        Blob* wrong   = blobs.Make({3});
        Status status = RunAcc(type, &plain, nullptr, {in}, {wrong});
        EXPECT_EQ(status, KRNERR_INST_ERR);
        EXPECT_EQ(status.message(), "output blob has wrong data type");
    }
    // Three dims do not fit into an output of two elements.
    EXPECT_EQ(RunAcc(LAYER_SHAPE, &plain, nullptr, {in}, {blobs.Make({2}, DATA_TYPE_INT32)}), KRNERR_PARAM_ERR);
}

TEST(CpuShapeCopyLayerAccTest, ConstantOfShapeFills) {
    ConstantOfShapeLayerResource resource;
    const float seven = 7.0f;
    // The value is stored as the four raw bytes of the float. The casts are there because the
    // buffer takes a char pointer that is not const.
    resource.value    = RawBuffer(4, reinterpret_cast<char*>(const_cast<float*>(&seven)));
    LayerParam plain;
    BlobFactory blobs;
    Blob* out = blobs.Make({2, 2});
    // No input is passed: the layer fills whatever size the output blob already has.
    ASSERT_EQ(RunAcc(LAYER_CONSTANT_OF_SHAPE, &plain, &resource, {}, {out}), KRN_OK);
    EXPECT_EQ(BlobFactory::Values(out), (std::vector<float>{7, 7, 7, 7}));
    // An extent of 0 means there is nothing to fill and is accepted, while the empty dims below
    // are refused.
    EXPECT_EQ(RunAcc(LAYER_CONSTANT_OF_SHAPE, &plain, &resource, {}, {blobs.Make({0})}), KRN_OK);
    Status status = RunAcc(LAYER_CONSTANT_OF_SHAPE, &plain, &resource, {}, {blobs.Make({})});
    EXPECT_EQ(status, KRNERR_LAYER_ERR);
    EXPECT_EQ(status.message(), "ConstantOfShape has invalid param or resource");
    // Four bytes of value would be written at eight-byte steps.
    EXPECT_EQ(RunAcc(LAYER_CONSTANT_OF_SHAPE, &plain, &resource, {}, {blobs.Make({2}, DATA_TYPE_INT64)}),
              KRNERR_PARAM_ERR);
    // A missing resource is reported with the same message as a missing param.
    EXPECT_EQ(RunAcc(LAYER_CONSTANT_OF_SHAPE, &plain, nullptr, {}, {out}).message(), "Error: param is nil");
}

TEST(CpuShapeCopyLayerAccTest, CastPairs) {
    struct Case {
        DataType from, to;
        float in, out;
    };
    // Float to integer drops the fraction toward zero, so -2.9 gives -2. A value too wide for int8
    // keeps its low byte: 300 - 256 = 44 and 257 - 256 = 1. For int32, NaN gives 0 and 1e20 stops
    // at the largest int, which reads back as the same rounded float as the literal.
    const Case cases[] = {
        {DATA_TYPE_FLOAT, DATA_TYPE_INT8, 300.7f, 44},    {DATA_TYPE_FLOAT, DATA_TYPE_INT32, -2.9f, -2},
        {DATA_TYPE_INT32, DATA_TYPE_FLOAT, -7, -7}, {DATA_TYPE_INT8, DATA_TYPE_INT32, -5, -5},
        {DATA_TYPE_INT32, DATA_TYPE_INT8, 257, 1},        {DATA_TYPE_FLOAT, DATA_TYPE_FLOAT, 1.5f, 1.5f},
        {DATA_TYPE_FLOAT, DATA_TYPE_INT32, std::numeric_limits<float>::quiet_NaN(), 0},
        {DATA_TYPE_FLOAT, DATA_TYPE_INT32, 1e20f, 2147483647.0f},
    };
    // Stays unchanged through all cases, so the types to convert between come from the blobs.
    CastLayerParam param;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        BlobFactory blobs;
        Blob* in = blobs.Make({1}, c.from);
        if (c.from == DATA_TYPE_INT32) {
            BlobData<int>(in)[0] = static_cast<int>(c.in);
        } else {
            BlobFactory::Fill(in, {c.in});
        }
        Blob* out = blobs.Make({1}, c.to);
        ASSERT_EQ(RunAcc(LAYER_CAST, &param, nullptr, {in}, {out}), KRN_OK);
        EXPECT_EQ(BlobFactory::Values(out)[0], c.out);
    }
    BlobFactory blobs;
    Status status = RunAcc(LAYER_CAST, &param, nullptr, {blobs.Make({1}, DATA_TYPE_HALF)}, {blobs.Make({1})});
    EXPECT_EQ(status, KRNERR_MODEL_ERR);  // was reported as success with nothing written
    EXPECT_EQ(status.message(), "unsupport data type to cast");
}

TEST(CpuShapeCopyLayerAccTest, ReformatQuantisesWithZeroPoint) {
    BlobFactory blobs;
    ReformatLayerParam param;
    param.src_type = DATA_TYPE_FLOAT;
    param.dst_type = DATA_TYPE_INT8;
    Blob* in       = blobs.Make({1, 4}, DATA_TYPE_FLOAT, {1.25f, -100, 0, 0.2f});
    // One scale of 0.5 and one zero point of 3 for all four values; the stored value is round(x /
    // 0.5) + 3.
    Blob* q        = blobs.MakeInt8({1, 4}, {0, 0, 0, 0}, {0.5f}, {3});
    ASSERT_EQ(RunAcc(LAYER_REFORMAT, &param, nullptr, {in}, {q}), KRN_OK);
    EXPECT_EQ(param.reformat_type, 0);
    // 1.25 / 0.5 = 2.5 rounds away from zero to 3, and 3 + 3 = 6; rounding to even would give 5.
    // -100 gives -200 + 3 = -197, cut to -128. 0.2 gives 0.4, which rounds to 0 and ends at 3.
    EXPECT_EQ(BlobFactory::Values(q), (std::vector<float>{6, -128, 3, 3}));

    param.src_type = DATA_TYPE_INT8;
    param.dst_type = DATA_TYPE_FLOAT;
    Blob* back     = blobs.Make({1, 4});
    // Takes q as the run above left it, so the two runs must keep this order.
    ASSERT_EQ(RunAcc(LAYER_REFORMAT, &param, nullptr, {q}, {back}), KRN_OK);
    // (6 - 3) * 0.5 = 1.5 and (-128 - 3) * 0.5 = -65.5. What rounding and the cut removed does not
    // come back: 0.2 returns as 0.
    EXPECT_EQ(BlobFactory::Values(back), (std::vector<float>{1.5f, -65.5f, 0, 0}));

    // Per-channel scales need one per channel.
    Blob* short_scales = blobs.MakeInt8({1, 4}, {0, 0, 0, 0}, {1, 1}, {0, 0});
    // Two scales are neither one for the whole blob nor one for each of the four channels.
    EXPECT_EQ(RunAcc(LAYER_REFORMAT, &param, nullptr, {short_scales}, {back}), KRNERR_PARAM_ERR);

    param.src_type = DATA_TYPE_HALF;
    // Half is no source type the layer can convert, and this gives a layer error instead of a
    // param error.
    EXPECT_EQ(RunAcc(LAYER_REFORMAT, &param, nullptr, {in}, {back}), KRNERR_LAYER_ERR);
}

// The CPU device serves exactly the kinds of its registration table, each
// once; constants are folded and ncnn Splits removed before layers are made,
// and the quantised and reserved kinds have no CPU acceleration.
TEST(CpuShapeCopyLayerAccTest, EveryKindOfTheTableIsRegisteredAndNoOther) {
    AbstractDevice* device = GetDevice(DEVICE_NAIVE);
    ASSERT_NE(device, nullptr);
    // A kind newly registered for the CPU has to be added here, and one that is dropped has to be
    // removed, or one of the loops below fails.
    const std::set<LayerType> table = {
        LAYER_CONVOLUTION, LAYER_BATCH_NORM, LAYER_POOLING, LAYER_RELU, LAYER_CONCAT, LAYER_RESHAPE,
        LAYER_FLATTEN, LAYER_LRN, LAYER_SCALE, LAYER_BATCH_NORM_EX, LAYER_INNER_PRODUCT, LAYER_SOFTMAX,
        LAYER_DECONVOLUTION, LAYER_SIGMOID, LAYER_PERMUTE, LAYER_PRIOR_BOX, LAYER_DETECTION_OUTPUT,
        LAYER_PRELU, LAYER_ADD, LAYER_TANH, LAYER_ABS, LAYER_MUL, LAYER_INST_BATCH_NORM, LAYER_PAD,
        LAYER_NORMALIZE, LAYER_BIAS_ADD, LAYER_STRIDED_SLICE, LAYER_SHUFFLE_CHANNEL, LAYER_POWER, LAYER_NEG,
        LAYER_SHAPE, LAYER_CAST, LAYER_GATHER, LAYER_MATMUL, LAYER_SUB, LAYER_SQUEEZE, LAYER_RELU6,
        LAYER_SQRT, LAYER_REORG, LAYER_ELU, LAYER_REDUCE_SUM, LAYER_MAXIMUM, LAYER_RSQRT, LAYER_MINIMUM,
        LAYER_EXP, LAYER_LOGSIGMOID, LAYER_REPEAT, LAYER_UPSAMPLE, LAYER_SPLITV, LAYER_UNSQUEEZE,
        LAYER_REDUCE_MEAN, LAYER_REFORMAT, LAYER_CLIP, LAYER_HARDSIGMOID, LAYER_HARDSWISH, LAYER_SOFTPLUS,
        LAYER_DIV, LAYER_SIGN, LAYER_REDUCE_MAX, LAYER_COS, LAYER_ACOS, LAYER_SIN, LAYER_ASIN, LAYER_TAN,
        LAYER_ATAN, LAYER_LOG, LAYER_RECIPROCAL, LAYER_FLOOR, LAYER_SELU, LAYER_REDUCE_L1, LAYER_REDUCE_L2,
        LAYER_REDUCE_LOG_SUM, LAYER_REDUCE_LOG_SUM_EXP, LAYER_REDUCE_MIN, LAYER_REDUCE_PROD,
        LAYER_REDUCE_SUM_SQUARE, LAYER_CEIL, LAYER_SIGNED_MUL, LAYER_DETECTION_POST_PROCESS,
        LAYER_SQUARED_DIFFERENCE, LAYER_ARG_MAX_OR_MIN, LAYER_CONVOLUTION_3D, LAYER_POOLING_3D,
        LAYER_CONVOLUTION_1D, LAYER_POOLING_1D, LAYER_HDRGUIDE, LAYER_PIXEL_SHUFFLE, LAYER_EXPAND,
        LAYER_SCATTER_ND, LAYER_STRIDED_SLICE_V2, LAYER_ERF, LAYER_CONSTANT_OF_SHAPE, LAYER_NONZERO,
        LAYER_LSTMONNX, LAYER_RANGE, LAYER_SIZE, LAYER_BITSHIFT, LAYER_HISTOGRAM, LAYER_GATHERND,
        LAYER_PADV2, LAYER_ROIALIGN, LAYER_GROUP_NORM, LAYER_ONEHOT, LAYER_EINSUM, LAYER_INVERSE,
        LAYER_GRIDSAMPLE, LAYER_EQUAL, LAYER_WHERE, LAYER_LAYER_NORM, LAYER_GELU, LAYER_TOPK, LAYER_NOT,
        LAYER_LOGSOFTMAX, LAYER_SCATTER_ELEMENTS, LAYER_AND, LAYER_GREATER, LAYER_LESS,
        LAYER_NON_MAX_SUPPRESSION, LAYER_SCATTER};
    // Uses EXPECT, so that one run names every kind that cannot be created.
    for (LayerType type : table) {
        std::unique_ptr<AbstractLayerAcc> acc(device->CreateLayerAcc(type));
        EXPECT_NE(acc, nullptr) << type;
    }
    // Goes through plain numbers, not enum names, so that a registration under a number without a
    // name is found too. Kinds outside the table must give a null pointer.
    for (int type = 0; type < 1000; ++type) {
        if (table.count(static_cast<LayerType>(type)) > 0) continue;
        std::unique_ptr<AbstractLayerAcc> acc(device->CreateLayerAcc(static_cast<LayerType>(type)));
        EXPECT_EQ(acc, nullptr) << type;
    }
    // Checks the table itself: the loop above skips whatever is listed, so a kind wrongly added to
    // both the table and the device would pass there and is caught here.
    for (LayerType type : {LAYER_CONST, LAYER_SPLITING, static_cast<LayerType>(14), static_cast<LayerType>(320),
                           static_cast<LayerType>(800), static_cast<LayerType>(801)}) {
        EXPECT_EQ(table.count(type), 0u) << type;
    }
}

}  // namespace
}  // namespace krni
