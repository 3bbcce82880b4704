/*
 * Checks what the Metal cast, tile, channel shuffle, LRN and inverse layers dispatch: the kernel
 * name, the parameter words bound at buffer index 2 and the thread grid. Successful cases build a
 * probe, add blobs, call Init, then Run, and inspect the first recorded dispatch; the output
 * descriptor is read only after Init succeeds. Refusals come either from Init, which passes
 * through the layer, or from RunAcc on hand-shaped blobs, which tests the acceleration alone.
 * Expected words follow from the dims, with channels packed in slices of four, so 6 channels take
 * 2 slices.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "krn/interpreter/layer_param/cast_layer_param.h"
#include "krn/interpreter/layer_param/lrn_layer_param.h"
#include "krn/interpreter/layer_param/shuffle_layer_param.h"
#include "krn/interpreter/layer_param/tile_layer_param.h"
#include "krn/utils/dims_vector_utils.h"
#include "platform/metal/mtl_standin_hooks.h"
#include "support/layer_harness.h"
#include "support/metal_layer_harness.h"
#include "support/test_values.h"

// Cast, tile, channel shuffle, LRN and inverse: kernel names, records, grids
// and refusals. Values are judged by the parity table.

namespace krni {
namespace {

using nimbo_test::DispatchGrid;
using nimbo_test::MetalDispatchProbe;
using nimbo_test::MetalLayerHarness;

// Fills one input with repeatable whole numbers and declares the single output. The input must be
// added before Init, and the output's dims and type are left for Init to settle.
void RearrangeInput(MetalLayerHarness& harness, const DimsVector& dims, DataType type = DATA_TYPE_FLOAT) {
    std::vector<float> values = nimbo_test::RandomFloats(static_cast<size_t>(DimsVectorUtils::Count(dims)), 17,
                                                         -20.0f, 20.0f);
    for (float& v : values) {
        // The round trip through int drops the fraction toward zero, so 3.7 becomes 3 and -3.7
        // becomes -3. The same values then fit float and integer inputs alike without depending on
        // a rounding rule.
        v = static_cast<float>(static_cast<int>(v));
    }
    harness.AddInput(dims, type, values);
    harness.AddOutput();
}

// The target is a plain int because one cast case passes the raw value 6 rather than a named
// DataType.
std::shared_ptr<CastLayerParam> RearrangeCast(int to) {
    auto param = std::make_shared<CastLayerParam>();
    param->to = to;
    return param;
}

std::shared_ptr<TileLayerParam> RearrangeTile(std::vector<int> reps) {
    auto param = std::make_shared<TileLayerParam>();
    param->reps = std::move(reps);
    return param;
}

std::shared_ptr<ShuffleLayerParam> RearrangeShuffle(int group) {
    auto param = std::make_shared<ShuffleLayerParam>();
    param->group = group;
    return param;
}

// Uses EXPECT on each axis so one run reports every wrong extent, and prints the kernel name
// because several tests and loop rounds share this helper.
void ExpectGrid(const mtl_standin::Dispatch& dispatch, MTLSize expected) {
    const MTLSize grid = DispatchGrid(dispatch);
    EXPECT_EQ(grid.width, expected.width) << dispatch.kernel;
    EXPECT_EQ(grid.height, expected.height) << dispatch.kernel;
    EXPECT_EQ(grid.depth, expected.depth) << dispatch.kernel;
}

TEST(MetalRearrangeTest, CastKernelByTheTwoTypes) {
    struct Case {
        DataType from;
        int to;
        DataType output;
        const char* kernel;
    };
    // The output column is separate from the requested type because they can differ: asking for
    // float from a float input yields a half blob on Metal, while int32 and 6 come back as
    // requested.
    const Case cases[] = {
        {DATA_TYPE_FLOAT, DATA_TYPE_FLOAT, DATA_TYPE_HALF, "cast_same_bytes2"},
        {DATA_TYPE_FLOAT, DATA_TYPE_INT32, DATA_TYPE_INT32, "cast_ftype_to_int32"},
        {DATA_TYPE_INT32, DATA_TYPE_HALF, DATA_TYPE_HALF, "cast_int32_to_ftype"},
        {DATA_TYPE_INT32, DATA_TYPE_INT32, DATA_TYPE_INT32, "cast_same_bytes4"},
        {DATA_TYPE_INT32, 6, static_cast<DataType>(6), "cast_int32_to_uint32"},
    };
    for (const Case& c : cases) {
        MetalDispatchProbe probe(LAYER_CAST, RearrangeCast(c.to));
        RearrangeInput(probe.harness, {2, 6, 4, 5}, c.from);
        ASSERT_EQ(probe.harness.Init(), KRN_OK) << c.kernel;
        EXPECT_EQ(probe.harness.output(0)->GetBlobDesc().data_type, c.output) << c.kernel;
        const mtl_standin::Dispatch d = probe.Run().at(0);
        EXPECT_EQ(d.kernel, c.kernel);
        // For dims {2, 6, 4, 5} the batch is 2, six channels take 2 slices, and each plane has 4 *
        // 5 = 20 positions. The grid below is built from the same three numbers, with the plane
        // flattened into its width.
        EXPECT_EQ(d.buffers.at(2).Words(), (std::vector<int32_t>{2, 2, 20}));
        ExpectGrid(d, MTLSizeMake(20, 2, 2));
    }
    // The int32 to unsigned cast keeps the bits.
    MetalDispatchProbe words(LAYER_CAST, RearrangeCast(6));
    words.harness.AddInput({1, 3, 1, 2}, DATA_TYPE_INT32, {-1, 2, -3, 4, 5, -6});
    words.harness.AddOutput();
    ASSERT_EQ(words.harness.Init(), KRN_OK);
    const std::vector<unsigned char> bytes = words.Run().at(0).buffers.at(1).Data();
    ASSERT_GE(bytes.size(), 4u);
    // The first input is -1, whose int32 pattern is all ones, so both end bytes of the first
    // output word are 0xff whatever the byte order. A conversion that clamped negatives to zero
    // would fail here.
    EXPECT_EQ(bytes[0], 0xff);
    EXPECT_EQ(bytes[3], 0xff);

    // No kernel converts int8: refused when made, not at every Forward.
    MetalLayerHarness int8(LAYER_CAST, RearrangeCast(DATA_TYPE_INT8));
    RearrangeInput(int8, {1, 3, 2, 2}, DATA_TYPE_INT8);
    const Status status = int8.Init();
    EXPECT_EQ(status, KRNERR_LAYER_ERR);
    EXPECT_EQ(status.message(), "Metal Cast: int8 to int8 is not supported");
}

TEST(MetalRearrangeTest, TileRecords) {
    MetalDispatchProbe four(LAYER_REPEAT, RearrangeTile({2, 2, 2, 3}));
    RearrangeInput(four.harness, {1, 3, 2, 2});
    ASSERT_EQ(four.harness.Init(), KRN_OK);
    // Each axis is multiplied by its own repeat: 1 * 2, 3 * 2, 2 * 2 and 2 * 3.
    ASSERT_EQ(four.harness.output(0)->GetBlobDesc().dims, (DimsVector{2, 6, 4, 6}));
    mtl_standin::Dispatch d = four.Run().at(0);
    EXPECT_EQ(d.kernel, "tile");
    // The run 6, 4, 24, 2, 6, 2 describes the output: width, height, their product, slices,
    // channels and batch. The repeats follow with the innermost axis first, 3, 2, 2. The grid
    // covers the output rather than the input, hence 24 by 2 by 2.
    EXPECT_EQ(d.buffers.at(2).Words(), (std::vector<int32_t>{2, 2, 4, 1, 3, 1, 1, 1, 1, 6, 4, 24, 2, 6, 2, 3, 2, 2,
                                                             1, 1}));
    ExpectGrid(d, MTLSizeMake(24, 2, 2));

    MetalDispatchProbe five(LAYER_REPEAT, RearrangeTile({1, 1, 1, 1, 2}));
    RearrangeInput(five.harness, {1, 2, 2, 2, 3});
    ASSERT_EQ(five.harness.Init(), KRN_OK);
    d = five.Run().at(0);
    // With five dims the output is {1, 2, 2, 2, 6}, and its last two axes fold into one width of 2
    // * 6 = 12, giving a plane of 12 * 2 = 24. The repeat of 2 on the fifth axis has its own word,
    // second from the end.
    EXPECT_EQ(d.buffers.at(2).Words(), (std::vector<int32_t>{2, 2, 4, 1, 2, 3, 1, 6, 1, 12, 2, 24, 1, 2, 1, 1, 1, 1,
                                                             2, 1}));

    // Ranks the record does not describe, and output dims that are no
    // multiple of the input's: the acceleration alone.
    const struct {
        DimsVector in;
        DimsVector out;
    } refused[] = {{{2, 3, 4}, {2, 3, 8}}, {{1, 3, 2, 2}, {1, 3, 2, 3}}, {{1, 3, 2, 2}, {1, 1, 3, 2, 2}},
                   {{1, 1, 1, 1, 1, 1, 2}, {1, 1, 1, 1, 1, 1, 4}}};
    // The rows are rank three, a last axis growing from 2 to 3, a rank changing from four to five,
    // and rank seven. Every row uses the same repeats, so only the dims differ between them.
    for (const auto& c : refused) {
        MetalLayerHarness blobs(LAYER_REPEAT);
        Blob* input = blobs.AddInput(c.in, DATA_TYPE_FLOAT);
        Blob* output = blobs.AddOutput();
        // RunAcc receives the blobs directly, so the output dims are set by hand; this allows
        // pairs that repeating an input could not produce, such as 2 to 3.
        output->GetBlobDesc().dims = c.out;
        auto param = RearrangeTile({1});
        const Status status = nimbo_test::RunAcc(LAYER_REPEAT, param.get(), nullptr, {input}, {output}, DEVICE_METAL);
        EXPECT_EQ(status, KRNERR_LAYER_ERR);
        EXPECT_EQ(status.message(), "MetalTileLayerAcc: unsupported dims");
    }
}

TEST(MetalRearrangeTest, ShuffleRecordAndRefusals) {
    MetalDispatchProbe probe(LAYER_SHUFFLE_CHANNEL, RearrangeShuffle(3));
    RearrangeInput(probe.harness, {2, 12, 3, 5});
    ASSERT_EQ(probe.harness.Init(), KRN_OK);
    const mtl_standin::Dispatch d = probe.Run().at(0);
    EXPECT_EQ(d.kernel, "channel_shuffle");
    // Twelve channels make 3 slices, a plane is 3 * 5 = 15, and the tail 3, 4, 2 is the group
    // count, the 12 / 3 = 4 channels in each group, and the batch.
    EXPECT_EQ(d.buffers.at(2).Words(), (std::vector<int32_t>{0, 0, 12, 15, 3, 0, 0, 15, 3, 3, 4, 2}));
    ExpectGrid(d, MTLSizeMake(15, 3, 2));

    const struct {
        std::shared_ptr<LayerParam> param;
        const char* message;
    } refused[] = {{RearrangeShuffle(5), "ShuffleLayerParam group is invalid"},
                   {RearrangeShuffle(0), "ShuffleLayerParam is nil"},
                   {std::make_shared<LayerParam>(), "ShuffleLayerParam is nil"}};
    for (const auto& c : refused) {
        MetalLayerHarness blobs(LAYER_SHUFFLE_CHANNEL);
        Blob* input = blobs.AddInput({1, 12, 2, 2}, DATA_TYPE_FLOAT);
        Blob* output = blobs.AddOutput();
        output->GetBlobDesc().dims = {1, 12, 2, 2};
        // Capture surrounds only the RunAcc call and must be ended by GetCapturedStderr in the
        // same round, since gtest allows one stderr capture at a time. The message is expected
        // both in the status and in the log.
        testing::internal::CaptureStderr();
        const Status status =
            nimbo_test::RunAcc(LAYER_SHUFFLE_CHANNEL, c.param.get(), nullptr, {input}, {output}, DEVICE_METAL);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, KRNERR_LAYER_ERR) << c.message;
        EXPECT_EQ(status.message(), c.message);
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
    }
}

TEST(MetalRearrangeTest, LrnRecordGridAndRefusals) {
    auto param = std::make_shared<LRNLayerParam>();
    param->alpha = 0.5f;
    param->beta = 0.75f;
    param->bias = 1.0f;
    param->size = 5;
    MetalDispatchProbe probe(LAYER_LRN, param);
    RearrangeInput(probe.harness, {1, 10, 4, 5});
    ASSERT_EQ(probe.harness.Init(), KRN_OK);
    const mtl_standin::Dispatch d = probe.Run().at(0);
    EXPECT_EQ(d.kernel, "lrn_across_channel");
    const std::vector<int32_t> words = d.buffers.at(2).Words();
    // Stops the test before the iterators and fixed indices below could run past a shorter record.
    ASSERT_EQ(words.size(), 14u);
    // Input width 5, height 4, 10 channels, plane 20 and 3 slices come first, then the output's
    // width, height, plane and slices.
    EXPECT_EQ(std::vector<int32_t>(words.begin(), words.begin() + 9),
              (std::vector<int32_t>{5, 4, 10, 20, 3, 5, 4, 20, 3}));
    // Float parameters share the record with integers, so this word is reinterpreted as a float
    // before comparing it with alpha.
    EXPECT_FLOAT_EQ(nimbo_test::MetalWordFloat(words[9]), 0.5f);
    EXPECT_EQ(words[12], 5);
    EXPECT_EQ(words[13], 1);
    // Width and height stay separate axes here, unlike the flattened planes of the cast, tile and
    // shuffle grids.
    ExpectGrid(d, MTLSizeMake(5, 4, 3));

    const struct {
        std::shared_ptr<LayerParam> param;
        DimsVector dims;
        int code;
        // The first row pairs acceptable dims with a parameter of the wrong type; the second
        // reuses the valid parameter with five dims. Each row carries its own code because the two
        // failures return different ones.
        const char* message;
    } refused[] = {{std::make_shared<LayerParam>(), {1, 4, 2, 2}, KRNERR_MODEL_ERR, "Error: layer param is invalid"},
                   {param, {1, 4, 2, 2, 3}, KRNERR_LAYER_ERR, "MetalLRNLayerAcc: more than four dims not supported"}};
    for (const auto& c : refused) {
        MetalLayerHarness blobs(LAYER_LRN);
        Blob* input = blobs.AddInput(c.dims, DATA_TYPE_FLOAT);
        Blob* output = blobs.AddOutput();
        output->GetBlobDesc().dims = c.dims;
        const Status status = nimbo_test::RunAcc(LAYER_LRN, c.param.get(), nullptr, {input}, {output}, DEVICE_METAL);
        EXPECT_EQ(status, c.code) << c.message;
        EXPECT_EQ(status.message(), c.message);
    }
}

TEST(MetalRearrangeTest, InverseRecordAndRefusals) {
    MetalDispatchProbe probe(LAYER_INVERSE);
    RearrangeInput(probe.harness, {1, 4, 2, 2});
    ASSERT_EQ(probe.harness.Init(), KRN_OK);
    const mtl_standin::Dispatch d = probe.Run().at(0);
    EXPECT_EQ(d.kernel, "inverse");
    // Input and output each contribute 2, 2, 4, 1 for width, height, plane and slices; the last
    // two words are the 4 channels and the batch of 1.
    EXPECT_EQ(d.buffers.at(2).Words(), (std::vector<int32_t>{2, 2, 4, 1, 2, 2, 4, 1, 4, 1}));
    ExpectGrid(d, MTLSizeMake(4, 1, 1));

    // The Metal kernel inverts four dims; matrices other than 2 x 2 no
    // device inverts, which the layer refuses.
    for (const DimsVector& dims : {DimsVector{4, 2, 2}, DimsVector{1, 2, 2, 2, 2}}) {
        MetalLayerHarness h(LAYER_INVERSE);
        RearrangeInput(h, dims);
        const Status status = h.Init();
        EXPECT_EQ(status, KRNERR_LAYER_ERR);
        EXPECT_EQ(status.message(), "MetalInverseLayerAcc: unsupported dims");
    }
    MetalLayerHarness three(LAYER_INVERSE);
    // Rank four suits Metal, but the 3 x 3 matrices are stopped by the layer itself, which shows
    // in the different code and in a message naming the layer and the dims.
    RearrangeInput(three, {1, 4, 3, 3});
    const Status status = three.Init();
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "InverseLayer layer: an input of dims [1, 4, 3, 3] is not supported: every device "
                                "inverts 2 x 2 matrices, its last two dims");
}

}  // namespace
}  // namespace krni
