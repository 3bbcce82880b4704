/*
 * Checks broadcasting and tiling on the ARM device with plain NCHW blobs. Most checks call RunAcc
 * with an output blob that already has its final dims, while the runtime shape test drives an
 * ArmExpandLayerAcc directly: Init first, then InferRuntimeOutputShape, which updates both the
 * output's dims and the parameter record. Inputs mostly hold counting values, so an output element
 * can be traced to its source by index arithmetic.
 */
#include "krn/device/arm/acc/arm_expand_layer_acc.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

#include "krn/interpreter/layer_param/expand_layer_param.h"
#include "krn/interpreter/layer_param/tile_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "support/arm_layer_harness.h"

namespace krni {
namespace {

using nimbo_test::ArmLayerHarness;
using nimbo_test::BlobFactory;
using nimbo_test::ExpectArmMatchesNaive;
using nimbo_test::LayerHarness;

// A plain blob for the accelerations registered for NCHW only.
Blob* ExpandPlainBlob(BlobFactory& blobs, const DimsVector& dims, DataType data_type = DATA_TYPE_FLOAT,
                      const std::vector<float>& values = {}) {
    return nimbo_test::MakeArmBlob(blobs, dims, DATA_FORMAT_NCHW, data_type, values);
}

TEST(ArmExpandTest, BroadcastsAndRefuses) {
    BlobFactory blobs;
    ExpandLayerParam param;
    // The same record serves every run in this test, although later outputs have six and eight
    // dims. Those are still filled completely, so what a run writes follows the dims of the output
    // blob.
    param.shape = {2, 3, 4};
    for (DataType data_type : {DATA_TYPE_FLOAT, DATA_TYPE_BFP16}) {
        Blob* out = ExpandPlainBlob(blobs, {2, 3, 4}, data_type);
        ASSERT_EQ(nimbo_test::RunAcc(LAYER_EXPAND, &param, nullptr,
                                     {ExpandPlainBlob(blobs, {3, 1}, data_type, {1, 2, 3})}, {out}, DEVICE_ARM),
                  KRN_OK);
        const std::vector<float> values = BlobFactory::Values(out);
        for (size_t i = 0; i < values.size(); ++i) {
            // The last dim repeats each input value 4 times and the first dim repeats the whole
            // set: element 17 has 17 / 4 = 4 and 4 % 3 = 1, so it holds 2.
            EXPECT_EQ(values[i], 1.0f + (i / 4) % 3) << i;
        }
    }
    struct Case {
        DimsVector out_dims;
        DataType data_type;
        const char* message;
    };
    // Dims {3, 1} do not broadcast to {2, 3} either, yet the message expected is the one about the
    // type, so the type is what gets reported.
    const Case cases[] = {
        {{2, 3}, DATA_TYPE_INT8, "blob type is unsupported"},
    };
    for (const Case& c : cases) {
        const Status status = nimbo_test::RunAcc(LAYER_EXPAND, &param, nullptr,
                                                 {ExpandPlainBlob(blobs, {3, 1}, c.data_type)},
                                                 {ExpandPlainBlob(blobs, c.out_dims, c.data_type)}, DEVICE_ARM);
        EXPECT_EQ(status, KRNERR_MODEL_ERR);
        EXPECT_EQ(status.message(), c.message);
    }
    // Six dims, and more: the dims before the sixth from the end run by an
    // index (here a broadcast one, then a whole one).
    const struct {
        DimsVector in_dims, out_dims;
        std::vector<float> values;
    } wide[] = {
        {{3, 1}, {2, 1, 1, 1, 3, 2}, {1, 1, 2, 2, 3, 3, 1, 1, 2, 2, 3, 3}},
        {{2, 1, 1, 1, 1, 1, 3, 1},
         {2, 2, 1, 1, 1, 1, 3, 2},
         {1, 1, 2, 2, 3, 3, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 4, 4, 5, 5, 6, 6}},
    };
    // Inputs count up from 1. In the eight-dim row element n is 1 + 3 * (n / 12) + (n / 2) % 3:
    // the first dim picks a new set of three, the second repeats that set, and the last doubles
    // each value. Element 23 is 1 + 3 + 2 = 6.
    for (const auto& w : wide) {
        for (DataType data_type : {DATA_TYPE_FLOAT, DATA_TYPE_INT32}) {
            std::vector<float> in_values(DimsVectorUtils::Count(w.in_dims));
            std::iota(in_values.begin(), in_values.end(), 1.0f);
            Blob* out = ExpandPlainBlob(blobs, w.out_dims, data_type);
            EXPECT_EQ(nimbo_test::RunAcc(LAYER_EXPAND, &param, nullptr,
                                         {ExpandPlainBlob(blobs, w.in_dims, data_type, in_values)}, {out}, DEVICE_ARM),
                      KRN_OK);
            EXPECT_EQ(BlobFactory::Values(out), w.values) << w.out_dims.size();
        }
    }
}

TEST(ArmExpandTest, RuntimeShapeFromTheSecondInput) {
    BlobFactory blobs;
    struct Case {
        DimsVector in_dims;
        DataType shape_type;
        std::vector<float> shape;
        Status expected;
        DimsVector out_dims;
    };
    // In the first row the missing leading dim counts as 1 and the last dim stretches from 1 to 4;
    // in the second the dims already match. The third fails because a last dim of 2 cannot become
    // 4. The fourth would fit, but its shape blob holds floats. Refused rows expect {7}, the dims
    // the output starts with.
    const Case cases[] = {
        {{3, 1}, DATA_TYPE_INT32, {2, 3, 4}, Status(), {2, 3, 4}},
        {{2, 3, 4}, DATA_TYPE_INT32, {2, 3, 4}, Status(), {2, 3, 4}},
        {{3, 2}, DATA_TYPE_INT32, {2, 3, 4}, Status(KRNERR_PARAM_ERR, "expand param dims error"), {7}},
        {{3, 1}, DATA_TYPE_FLOAT, {2, 3, 4}, Status(KRNERR_PARAM_ERR, "Error: expand shape input must be int32"),
         {7}},
    };
    for (const Case& c : cases) {
        // Acceleration and record are made anew for each case, because a success writes the
        // resolved shape into the record and the next case has to start from {9} again.
        ArmExpandLayerAcc acc;
        ExpandLayerParam param;
        param.shape = {9};
        Blob* in = ExpandPlainBlob(blobs, c.in_dims);
        Blob* shape = ExpandPlainBlob(blobs, {static_cast<int>(c.shape.size())}, c.shape_type, c.shape);
        Blob* out = ExpandPlainBlob(blobs, {7});
        // Init accepts the refused rows as well: a bad shape or shape type is reported by
        // InferRuntimeOutputShape.
        ASSERT_EQ(acc.Init(nullptr, &param, nullptr, {in, shape}, {out}), KRN_OK);
        const Status status = acc.InferRuntimeOutputShape({in, shape}, {out});
        EXPECT_EQ(status, c.expected);
        EXPECT_EQ(status.message(), c.expected.message());
        EXPECT_EQ(out->GetBlobDesc().dims, c.out_dims);
        // The shape read from the second input replaces the placeholder {9} on success. After a
        // refusal the record must be as it was, like the output's dims, so no half-applied shape
        // is left behind.
        EXPECT_EQ(param.shape, (status == KRN_OK ? std::vector<int>{2, 3, 4} : std::vector<int>{9}));
    }
    // The record exists but is not an ExpandLayerParam. Init takes it, and the shape inference
    // then reports it as nil. One blob can serve as input and output because the call ends at that
    // refusal.
    LayerParam bare;
    ArmExpandLayerAcc acc;
    Blob* in = ExpandPlainBlob(blobs, {1});
    ASSERT_EQ(acc.Init(nullptr, &bare, nullptr, {in}, {in}), KRN_OK);
    EXPECT_EQ(acc.InferRuntimeOutputShape({in}, {in}).message(), "Error: param is nil");
}

std::shared_ptr<TileLayerParam> TileReps(const std::vector<int>& reps) {
    auto param = std::make_shared<TileLayerParam>();
    param->reps = reps;
    return param;
}

// Covers repeats counted by hand, a repeat list longer than the input's dims, a refused type, and
// four-dim blobs compared with the CPU device.
TEST(ArmTileTest, RepeatsAlongEveryAxisAndMatchesTheCpuDevice) {
    BlobFactory blobs;
    const std::vector<float> values = {0, 1, 2, 3, 4, 5};
    Blob* wide = ExpandPlainBlob(blobs, {4, 9}, DATA_TYPE_INT32);
    ASSERT_EQ(nimbo_test::RunAcc(LAYER_REPEAT, TileReps({2, 3}).get(), nullptr,
                                 {ExpandPlainBlob(blobs, {2, 3}, DATA_TYPE_INT32, values)}, {wide}, DEVICE_ARM),
              KRN_OK);
    const std::vector<float> tiled = BlobFactory::Values(wide);
    // Row and column wrap around the 2 by 3 input: at r = 3, c = 7 the source is (3 % 2) * 3 + 7 %
    // 3 = 4, so the element holds 4.
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 9; ++c) EXPECT_EQ(tiled[r * 9 + c], values[(r % 2) * 3 + c % 3]);
    }
    // Three repeats for a two-dim input: the input counts as {1, 2, 3}, and the added leading dim
    // is doubled, which writes the six values twice in a row.
    Blob* deep = ExpandPlainBlob(blobs, {2, 2, 3});
    ASSERT_EQ(nimbo_test::RunAcc(LAYER_REPEAT, TileReps({2, 1, 1}).get(), nullptr,
                                 {ExpandPlainBlob(blobs, {2, 3}, DATA_TYPE_FLOAT, values)}, {deep}, DEVICE_ARM),
              KRN_OK);
    EXPECT_EQ(BlobFactory::Values(deep), (std::vector<float>{0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5}));

    // With repeats of 1 and equal dims on both sides the shapes are in order, so only the bfloat16
    // type is left to refuse.
    const Status status = nimbo_test::RunAcc(LAYER_REPEAT, TileReps({1, 1}).get(), nullptr,
                                             {ExpandPlainBlob(blobs, {2, 3}, DATA_TYPE_BFP16)},
                                             {ExpandPlainBlob(blobs, {2, 3}, DATA_TYPE_BFP16)}, DEVICE_ARM);
    EXPECT_EQ(status, KRNERR_MODEL_ERR);
    EXPECT_EQ(status.message(), "ArmTileLayerAcc input has invalid data type");

    // Repeats {1, 2, 1, 3} turn {1, C, 2, 2} into {1, 2C, 2, 6}, so 3 channels give 72 values and
    // 5 give 120. Channels and width are repeated together, and counting inputs make a block
    // placed wrongly visible.
    for (int channels : {3, 5}) {
        ExpectArmMatchesNaive(LAYER_REPEAT, TileReps({1, 2, 1, 3}), [&](LayerHarness& h) {
            std::vector<float> input(channels * 4);
            std::iota(input.begin(), input.end(), 0.0f);
            // On the ARM harness input and output are both set to NCHW, the format used in the
            // rest of this test; the CPU harness is filled without a format.
            if (auto* arm = dynamic_cast<ArmLayerHarness*>(&h)) {
                arm->AddInput({1, channels, 2, 2}, DATA_TYPE_FLOAT, input, "", DATA_FORMAT_NCHW);
                h.AddOutput()->GetBlobDesc().data_format = DATA_FORMAT_NCHW;
            } else {
                h.AddInput({1, channels, 2, 2}, DATA_TYPE_FLOAT, input);
                h.AddOutput();
            }
        });
    }
}

}  // namespace
}  // namespace krni
