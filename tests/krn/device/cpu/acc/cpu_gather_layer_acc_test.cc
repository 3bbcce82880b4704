/*
 * Runs the CPU kernels that move data without computing on it, apart from int8 rescaling: concat,
 * split, gather, gather by tuple and tile. Inputs are short number sequences, so a misplaced
 * element shows up by its value. Most cases call RunAcc with output blobs of a chosen shape, which
 * also lets them hand over shapes that do not fit and expect a refusal. Split and tile also go
 * through LayerHarness, where Init derives the output dims from the param or from constant inputs
 * before Forward fills them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/concat_layer_param.h"
#include "krn/interpreter/layer_param/gather_layer_param.h"
#include "krn/interpreter/layer_param/splitv_layer_param.h"
#include "krn/interpreter/layer_param/tile_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "support/blob_factory.h"
#include "support/layer_harness.h"

namespace krni {
namespace {

using nimbo_test::BlobFactory;
using nimbo_test::LayerHarness;
using nimbo_test::RunAcc;

// Accepts or refuses a concat by comparing the axis, the number of inputs and the output's extent.
// The same blobs are reused throughout, so param.axis must be set anew before each group of calls.
TEST(CpuGatherLayerAccTest, ConcatAlongNegativeAxisAndRefusals) {
    BlobFactory blobs;
    ConcatLayerParam param;
    // Counted from the back of three dims, -2 is axis 1, where the extents 2 and 3 add up to 5.
    param.axis = -2;
    Blob* a    = blobs.Make({1, 2, 2}, DATA_TYPE_FLOAT, {1, 2, 3, 4});
    Blob* b    = blobs.Make({1, 3, 2}, DATA_TYPE_FLOAT, {5, 6, 7, 8, 9, 10});
    Blob* out  = blobs.Make({1, 5, 2});
    ASSERT_EQ(RunAcc(LAYER_CONCAT, &param, nullptr, {a, b}, {out}), KRN_OK);
    EXPECT_EQ(BlobFactory::Values(out), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    // Three dims have axes 0 to 2, so 3 is the first one out of range.
    param.axis    = 3;
    Status status = RunAcc(LAYER_CONCAT, &param, nullptr, {a, b}, {out});
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "Concat layer param invalid");
    param.axis = 1;
    // An empty input list has its own status, KRNERR_LAYER_ERR, not the one for bad params. The
    // axis is back at a valid 1 so that it cannot be the cause.
    EXPECT_EQ(RunAcc(LAYER_CONCAT, &param, nullptr, {}, {out}), KRNERR_LAYER_ERR);
    // One input is a copy, into an output of its own extent.
    EXPECT_EQ(RunAcc(LAYER_CONCAT, &param, nullptr, {a}, {out}), KRNERR_PARAM_ERR);
    Blob* copy = blobs.Make({1, 2, 2});
    ASSERT_EQ(RunAcc(LAYER_CONCAT, &param, nullptr, {a}, {copy}), KRN_OK);
    EXPECT_EQ(BlobFactory::Values(copy), (std::vector<float>{1, 2, 3, 4}));
    // An output too short for both inputs would be written past its end.
    EXPECT_EQ(RunAcc(LAYER_CONCAT, &param, nullptr, {a, b}, {blobs.Make({1, 4, 2})}), KRNERR_PARAM_ERR);

    // A scalar, of no dims, is copied too, along the axes of a one-element
    // list; two scalars, another axis or an output of dims are refused.
    Blob* scalar = blobs.Make({}, DATA_TYPE_FLOAT, {2.5f});
    for (int axis : {0, -1}) {
        param.axis        = axis;
        Blob* scalar_copy = blobs.Make({});
        ASSERT_EQ(RunAcc(LAYER_CONCAT, &param, nullptr, {scalar}, {scalar_copy}), KRN_OK) << axis;
        EXPECT_EQ(BlobFactory::Values(scalar_copy), (std::vector<float>{2.5f})) << axis;
    }
    param.axis = 0;
    EXPECT_EQ(RunAcc(LAYER_CONCAT, &param, nullptr, {scalar}, {blobs.Make({1})}), KRNERR_PARAM_ERR);
    EXPECT_EQ(RunAcc(LAYER_CONCAT, &param, nullptr, {scalar, scalar}, {blobs.Make({})}), KRNERR_PARAM_ERR);
    param.axis = 1;
    EXPECT_EQ(RunAcc(LAYER_CONCAT, &param, nullptr, {scalar}, {blobs.Make({})}), KRNERR_PARAM_ERR);
}

// An int8 value moves to the output scale as q * input scale / output scale, rounded. Inputs whose
// scale equals the output's keep their values, as 4 and -6 do here.
TEST(CpuGatherLayerAccTest, ConcatRequantisesInt8ChannelByChannel) {
    BlobFactory blobs;
    ConcatLayerParam param;
    param.axis = 1;
    Blob* a    = blobs.MakeInt8({1, 2}, {4, -6}, {0.5f});
    Blob* b    = blobs.MakeInt8({1, 2}, {10, 3}, {0.25f});
    Blob* out  = blobs.MakeInt8({1, 4}, {0, 0, 0, 0}, {0.5f});
    ASSERT_EQ(RunAcc(LAYER_CONCAT, &param, nullptr, {a, b}, {out}), KRN_OK);
    // From scale 0.25 to 0.5, 10 becomes 5 and 3 becomes 1.5, which rounds to 2.
    EXPECT_EQ(BlobFactory::Values(out), (std::vector<float>{4, -6, 5, 2}));
    // Per-channel scales: each channel by its own, into the output channel
    // it lands in.
    Blob* c    = blobs.MakeInt8({1, 2}, {10, 3}, {0.25f, 0.5f});
    // The output scales are looked up by position after joining, so the two channels of c use
    // entries 2 and 3 of this list.
    Blob* out2 = blobs.MakeInt8({1, 4}, {0, 0, 0, 0}, {0.5f, 0.25f, 0.5f, 0.25f});
    ASSERT_EQ(RunAcc(LAYER_CONCAT, &param, nullptr, {a, c}, {out2}), KRN_OK);
    // Channel by channel: 4 * 0.5 / 0.5 = 4, -6 * 0.5 / 0.25 = -12, 10 * 0.25 / 0.5 = 5 and 3 *
    // 0.5 / 0.25 = 6.
    EXPECT_EQ(BlobFactory::Values(out2), (std::vector<float>{4, -12, 5, 6}));
    // Scales that do not cover the channels are refused.
    Blob* short_list = blobs.MakeInt8({1, 4}, {0, 0, 0, 0}, {0.5f, 0.25f});
    EXPECT_EQ(RunAcc(LAYER_CONCAT, &param, nullptr, {a, c}, {short_list}), KRNERR_PARAM_ERR);
    // One input, a scalar too, is requantised alike.
    param.axis    = 0;
    Blob* scalar  = blobs.MakeInt8({}, {-6}, {0.5f});
    // The output has a zero point of 1, which is added after scaling: -6 * 0.5 / 0.25 + 1 = -11.
    Blob* out3    = blobs.MakeInt8({}, {0}, {0.25f}, {1});
    ASSERT_EQ(RunAcc(LAYER_CONCAT, &param, nullptr, {scalar}, {out3}), KRN_OK);
    EXPECT_EQ(BlobData<int8_t>(out3)[0], -11);
}

// Split along axis 1 cuts each row of six into a piece of two and a piece of four, so an output
// gathers pieces from both rows and is not one contiguous range of the input.
TEST(CpuGatherLayerAccTest, SplitVTakesExtentsFromOutputs) {
    auto param    = std::make_shared<SplitVLayerParam>();
    param->axis   = 1;
    param->slices = {2, 4};
    LayerHarness h(LAYER_SPLITV, param);
    std::vector<float> x(12);
    for (int i = 0; i < 12; ++i) x[i] = float(i);
    h.AddInput({2, 6}, DATA_TYPE_FLOAT, x);
    h.AddOutput();
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    ASSERT_EQ(h.Forward(), KRN_OK);
    EXPECT_EQ(h.OutputValues(0), (std::vector<float>{0, 1, 6, 7}));
    EXPECT_EQ(h.OutputValues(1), (std::vector<float>{2, 3, 4, 5, 8, 9, 10, 11}));

    BlobFactory blobs;
    // The shapes would split correctly; INT8 is what the kernel turns down.
    Blob* q       = blobs.Make({2, 6}, DATA_TYPE_INT8);
    Status status = RunAcc(LAYER_SPLITV, param.get(), nullptr, {q},
                           {blobs.Make({2, 2}, DATA_TYPE_INT8), blobs.Make({2, 4}, DATA_TYPE_INT8)});
    EXPECT_EQ(status, KRNERR_MODEL_ERR);
    EXPECT_EQ(status.message(), "Error: CpuSplitVLayerAcc layer acc dont support datatype");
    // Outputs wider than the input together would read past it.
    Blob* in = blobs.Make({2, 6});
    // The slices in the param still add up to 6, so the refusal rests on the output blobs, whose
    // extents add up to 8.
    EXPECT_EQ(RunAcc(LAYER_SPLITV, param.get(), nullptr, {in}, {blobs.Make({2, 4}), blobs.Make({2, 4})}),
              KRNERR_PARAM_ERR);
}

// Index -1 counts from the end and picks row 2 of three, while 3 is one past the last row and is
// refused.
TEST(CpuGatherLayerAccTest, GatherRowsAndOutOfRangeIndex) {
    BlobFactory blobs;
    GatherLayerParam param;
    param.axis                = 0;
    param.indices_in_resource = false;
    Blob* data                = blobs.Make({3, 2}, DATA_TYPE_FLOAT, {0, 1, 10, 11, 20, 21});
    Blob* out                 = blobs.Make({2, 2});
    ASSERT_EQ(RunAcc(LAYER_GATHER, &param, nullptr, {data, blobs.Make({2}, DATA_TYPE_INT32, {-1, 0})}, {out}),
              KRN_OK);
    EXPECT_EQ(BlobFactory::Values(out), (std::vector<float>{20, 21, 0, 1}));

    // The first index, 0, is valid and its row holds a 1. Finding all zeros afterwards shows that
    // the indices are checked before any row is copied.
    Blob* untouched = blobs.Make({2, 2});
    Status status =
        RunAcc(LAYER_GATHER, &param, nullptr, {data, blobs.Make({2}, DATA_TYPE_INT32, {0, 3})}, {untouched});
    EXPECT_EQ(status, KRNERR_MODEL_ERR);
    EXPECT_EQ(status.message(), "CpuGatherLayerAcc::Forward invalid slice_index");
    EXPECT_EQ(BlobFactory::Values(untouched), (std::vector<float>{0, 0, 0, 0}));

    // The indices are now expected in a resource, and none is passed.
    param.indices_in_resource = true;
    EXPECT_EQ(RunAcc(LAYER_GATHER, &param, nullptr, {data}, {out}).message(), "Gather resource is invalid");
}

// Each row of the indices addresses one element: (0, 1) picks 2 and (1, 0) picks 3 from the 2x2
// data.
TEST(CpuGatherLayerAccTest, GatherNDTuples) {
    BlobFactory blobs;
    GatherNDLayerParam param;
    Blob* data = blobs.Make({2, 2}, DATA_TYPE_FLOAT, {1, 2, 3, 4});
    Blob* out  = blobs.Make({2});
    ASSERT_EQ(
        RunAcc(LAYER_GATHERND, &param, nullptr, {data, blobs.Make({2, 2}, DATA_TYPE_INT32, {0, 1, 1, 0})}, {out}),
        KRN_OK);
    EXPECT_EQ(BlobFactory::Values(out), (std::vector<float>{2, 3}));

    Status status =
        RunAcc(LAYER_GATHERND, &param, nullptr, {data, blobs.Make({1, 2}, DATA_TYPE_INT32, {2, 0})}, {out});
    EXPECT_EQ(status, KRNERR_PARAM_ERR);  // read outside the data before
    EXPECT_EQ(status.message(), "GatherND indices are outside the data");
    // Tuples of one index would select whole rows of the two-dim data; the kernel wants a full
    // tuple per element and refuses.
    status = RunAcc(LAYER_GATHERND, &param, nullptr, {data, blobs.Make({2, 1}, DATA_TYPE_INT32, {0, 1})}, {out});
    EXPECT_EQ(status.message(), "GatherNDLayerParam has invalid param indices_dims");
}

TEST(CpuGatherLayerAccTest, TileFromRepeatsInput) {
    // Runs Init and Forward for one type of repeat counts and returns the first failing status.
    // The out parameters are written on success and otherwise keep their former contents.
    auto run = [](DataType reps_type, std::vector<float>* out, DimsVector* dims) {
        LayerHarness h(LAYER_REPEAT, std::make_shared<TileLayerParam>());
        h.runtime_mode = RUNTIME_MODE_CONST_FOLD;
        const std::vector<float> x = {0, 1, 2, 3, 4, 5};
        h.AddInput({2, 3}, DATA_TYPE_FLOAT, x);
        h.AddInput({2}, reps_type, {2, 2});
        // The output dims depend on the values of the repeat counts, not just on their shape. The
        // inputs are therefore also registered as constants under the names input0 and input1,
        // with the same contents as the inputs above.
        h.AddConstant("input0", {2, 3}, DATA_TYPE_FLOAT, x);
        h.AddConstant("input1", {2}, reps_type, {2, 2});
        h.AddOutput();
        Status status = h.Init();
        if (status == KRN_OK) status = h.Forward();
        if (status == KRN_OK) {
            *out  = h.OutputValues();
            *dims = h.output(0)->GetBlobDesc().dims;
        }
        return status;
    };
    std::vector<float> out;
    DimsVector dims;
    ASSERT_EQ(run(DATA_TYPE_INT32, &out, &dims), KRN_OK);
    ASSERT_EQ(dims, (DimsVector{4, 6}));
    // Row and column wrap around the 2x3 source: element (3, 4) comes from (1, 1), which is 1 * 3
    // + 1 = 4.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 6; ++j) EXPECT_EQ(out[i * 6 + j], float((i % 2) * 3 + j % 3)) << i << "," << j;
    // Repeat counts of a float type are refused, even though their values are whole numbers.
    EXPECT_EQ(run(DATA_TYPE_FLOAT, &out, &dims), KRNERR_PARAM_ERR);
}

}  // namespace
}  // namespace krni
