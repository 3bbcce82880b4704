/*
 * Runs strided slices and splits on packed ARM blobs, where channels sit in blocks of four lanes,
 * and checks which elements come out and in what order. Inputs hold their own NCHW index as value,
 * so an expected output can be worked out from coordinates alone. Direct runs of the layer code
 * take blobs with hand-set output dims and also show the exact refusals, while harness runs infer
 * the output dims and compare the result with the naive CPU device.
 */
#include "krn/device/arm/acc/arm_stride_slice_layer_acc.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <numeric>
#include <vector>

#include "krn/device/arm/acc/arm_splitv_layer_acc.h"
#include "krn/interpreter/layer_param/splitv_layer_param.h"
#include "krn/interpreter/layer_param/stride_slice_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "support/arm_layer_harness.h"

namespace krni {
namespace {

using nimbo_test::ArmBlobValues;
using nimbo_test::ArmLayerHarness;
using nimbo_test::ExpectArmMatchesNaive;
using nimbo_test::LayerHarness;

// Each element equals its index, which makes a misplaced copy visible as a wrong number. Floats
// hold these small integers exactly, so the comparisons need no tolerance.
std::vector<float> SliceIota(int count) {
    std::vector<float> values(count);
    std::iota(values.begin(), values.end(), 0.0f);
    return values;
}

// NCHW values of channels [first, first + count) of a (1, C, plane) iota.
std::vector<float> SliceChannels(const std::vector<int>& channels, int plane) {
    // The channels are taken in the order listed, so gaps can be written down directly: {1, 3, 5}
    // with a plane of 4 gives 4 to 7, 12 to 15 and 20 to 23.
    std::vector<float> values;
    for (int c : channels) {
        for (int p = 0; p < plane; ++p) values.push_back(static_cast<float>(c * plane + p));
    }
    return values;
}

// A packed blob of the dims (filled with an iota), for direct acc runs.
Blob* SlicePacked(nimbo_test::BlobFactory& blobs, const DimsVector& dims, bool fill) {
    return nimbo_test::MakeArmBlob(blobs, dims, DATA_FORMAT_NC4HW4, DATA_TYPE_FLOAT,
                                   fill ? SliceIota(DimsVectorUtils::Count(dims)) : std::vector<float>());
}

// The parameter lists run width, height, channel, batch, the reverse of the blob dims. The 4 and 8
// in third place therefore cut channels 4 to 7, which is exactly the second packed block, and the
// expected values run from 64 to 127.
TEST(ArmStrideSliceTest, FirstGenerationInnermostFirst) {
    nimbo_test::BlobFactory blobs;
    StrideSliceLayerParam param;
    param.begins = {0, 0, 4, 0};
    param.ends = {0, 0, 8, 0};
    param.strides = {1, 1, 1, 1};
    Blob* in = SlicePacked(blobs, {1, 8, 4, 4}, true);
    Blob* out = SlicePacked(blobs, {1, 4, 4, 4}, false);
    ASSERT_EQ(nimbo_test::RunAcc(LAYER_STRIDED_SLICE, &param, nullptr, {in}, {out}, DEVICE_ARM), KRN_OK);
    EXPECT_EQ(ArmBlobValues(out), SliceChannels({4, 5, 6, 7}, 16));

    // A begin of -2 starts at 2; an end of 0 reaches the axis end; an end past it is clamped.
    param.begins = {-2, 0, 1, 0};
    param.ends = {0, 0, 100, 0};
    param.strides = {1, 1, 3, 1};
    // Width keeps columns 2 and 3, and channels step 1, 4, 7 before the clamped end of 8, hence 3
    // channels of 4 rows by 2 columns. The three channels come from two different blocks and land
    // together in one, so whole blocks cannot be copied here.
    Blob* corner = SlicePacked(blobs, {1, 3, 4, 2}, false);
    ASSERT_EQ(nimbo_test::RunAcc(LAYER_STRIDED_SLICE, &param, nullptr, {in}, {corner}, DEVICE_ARM), KRN_OK);
    // The first row of channel 1 gives 18 and 19, from 1 * 16 + 0 * 4 + 2 and the column after it.
    std::vector<float> expected;
    for (int c : {1, 4, 7}) {
        for (int y = 0; y < 4; ++y) {
            for (int x = 2; x < 4; ++x) expected.push_back(static_cast<float>(c * 16 + y * 4 + x));
        }
    }
    EXPECT_EQ(ArmBlobValues(corner), expected);


    struct Case {
        std::vector<int> begins, strides;
        DimsVector in_dims;
        int code;
        const char* message;
    };
    const char* const unsupported = "Error: StrideSliceLayerParam not support!";
    const Case refused[] = {
        {{4, 0, 0, 0}, {1, 1, 1, 1}, {1, 8, 4, 4}, KRNERR_MODEL_ERR, unsupported},  // begin at the axis end
        {{0, 0, 0, 0}, {0, 1, 1, 1}, {1, 8, 4, 4}, KRNERR_MODEL_ERR, unsupported},  // a zero stride
        // A negative stride from channel 7 up to the end, 8: a span of no
        // element, which took channel 7.
        {{0, 0, 7, 0}, {1, 1, -1, 1}, {1, 8, 4, 4}, KRNERR_MODEL_ERR, unsupported},
        {std::vector<int>(9, 0), std::vector<int>(9, 1), DimsVector(9, 1), KRNERR_LAYER_ERR,
         "ARM StridedSlice: layer ss slices an input of 9 dims into 9, which no packed kernel does"},
    };
    param.name = "ss";
    for (const Case& c : refused) {
        param.begins = c.begins;
        // An end of 0 stands for the axis end, so each case is decided by its begin, its stride or
        // its rank. With a begin of 4 on a width of 4, for instance, no column is left.
        param.ends = std::vector<int>(c.begins.size(), 0);
        param.strides = c.strides;
        Blob* source = SlicePacked(blobs, c.in_dims, true);
        ::testing::internal::CaptureStderr();
        const Status status = nimbo_test::RunAcc(LAYER_STRIDED_SLICE, &param, nullptr, {source},
                                                 {SlicePacked(blobs, c.in_dims, false)}, DEVICE_ARM);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.code);
        EXPECT_EQ(status.message(), c.message);
    }
}

// Here the axes are named explicitly and count from the outermost dim, with negative ones counted
// from the back: -3 in a rank of 4 is axis 1. Axes left out of the list are kept whole, and an end
// of INT_MAX means as far as the axis goes.
TEST(ArmStrideSliceTest, SecondGenerationAxesStridesAndReversal) {
    nimbo_test::BlobFactory blobs;
    Blob* in = SlicePacked(blobs, {1, 6, 2, 2}, true);
    for (int axis : {1, -3}) {
        StrideSliceV2LayerParam param;
        param.axes = {axis};
        param.begins = {1};
        param.ends = {INT_MAX};
        param.strides = {2};
        Blob* out = SlicePacked(blobs, {1, 3, 2, 2}, false);
        ASSERT_EQ(nimbo_test::RunAcc(LAYER_STRIDED_SLICE_V2, &param, nullptr, {in}, {out}, DEVICE_ARM), KRN_OK);
        EXPECT_EQ(ArmBlobValues(out), SliceChannels({1, 3, 5}, 4)) << axis;
    }
    // The axes need not be in ascending order, and each entry pairs with the begin, end and stride
    // at the same position. Width keeps column 1, while channels run from the last, 5, down
    // through 0. INT_MIN is needed as the end because -1 would name the last channel.
    StrideSliceV2LayerParam reverse;
    reverse.axes = {3, 1};
    reverse.begins = {1, -1};
    reverse.ends = {2, INT_MIN};
    reverse.strides = {1, -1};
    Blob* out = SlicePacked(blobs, {1, 6, 2, 1}, false);
    ASSERT_EQ(nimbo_test::RunAcc(LAYER_STRIDED_SLICE_V2, &reverse, nullptr, {in}, {out}, DEVICE_ARM), KRN_OK);
    std::vector<float> expected;
    for (int c = 5; c >= 0; --c) {
        for (int y = 0; y < 2; ++y) expected.push_back(static_cast<float>(c * 4 + y * 2 + 1));
    }
    EXPECT_EQ(ArmBlobValues(out), expected);

    // Ranks of one dim (N items of one channel) and past four are sliced too.
    StrideSliceV2LayerParam six;
    six.axes = {1};
    six.begins = {1};
    six.ends = {2};
    six.strides = {1};
    Blob* rank6 = SlicePacked(blobs, {1, 2, 1, 1, 1, 2}, true);
    Blob* half6 = SlicePacked(blobs, {1, 1, 1, 1, 1, 2}, false);
    ASSERT_EQ(nimbo_test::RunAcc(LAYER_STRIDED_SLICE_V2, &six, nullptr, {rank6}, {half6}, DEVICE_ARM), KRN_OK);
    EXPECT_EQ(ArmBlobValues(half6), (std::vector<float>{2, 3}));
    StrideSliceV2LayerParam one;
    // The begin of -1 resolves to index 5 of 6, and steps of -2 give 5, 3, 1 before passing the
    // start. In a rank of one this axis is the batch, so each item fills one lane of its own
    // block.
    one.axes = {0};
    one.begins = {-1};
    one.ends = {INT_MIN};
    one.strides = {-2};
    Blob* down = SlicePacked(blobs, {3}, false);
    ASSERT_EQ(nimbo_test::RunAcc(LAYER_STRIDED_SLICE_V2, &one, nullptr, {SlicePacked(blobs, {6}, true)}, {down},
                                 DEVICE_ARM),
              KRN_OK);
    EXPECT_EQ(ArmBlobValues(down), (std::vector<float>{5, 3, 1}));
    // One axis now comes with two strides, and lists of unequal length are refused.
    six.strides = {1, 1};
    EXPECT_EQ(nimbo_test::RunAcc(LAYER_STRIDED_SLICE_V2, &six, nullptr, {in}, {out}, DEVICE_ARM).message(),
              "StrideSliceV2Layer param of axes, ends, strides size is invalid");
}

TEST(ArmStrideSliceTest, MatchesTheCpuDevice) {
    for (int channels : {3, 5, 10}) {
        auto param = std::make_shared<StrideSliceV2LayerParam>();
        // Starting at channel 1 with a stride of 2 leaves 1, 2 or 5 channels for inputs of 3, 5 or
        // 10, so the output ends in a partly filled block each time. Rows 0 and 2 and the last
        // three of five columns are kept as well.
        param->axes = {1, 2, 3};
        param->begins = {1, 0, -3};
        param->ends = {INT_MAX, 3, INT_MAX};
        param->strides = {2, 2, 1};
        ExpectArmMatchesNaive(LAYER_STRIDED_SLICE_V2, param, [&](LayerHarness& h) {
            h.AddInput({2, channels, 3, 5}, DATA_TYPE_FLOAT, SliceIota(30 * channels));
            h.AddOutput();
        });
    }
}

std::shared_ptr<SplitVLayerParam> SplitSizes(int axis, const std::vector<int>& slices) {
    auto param = std::make_shared<SplitVLayerParam>();
    param->axis = axis;
    param->slices = slices;
    return param;
}

TEST(ArmSplitVTest, BlocksLanesAndOuterAxes) {
    struct Case {
        DimsVector dims;
        int axis;
        std::vector<int> slices;
    };
    // The channel splits differ in where an output starts: {4, 6} cuts between blocks, {3, 7}
    // starts the second output in the last lane of a block, and {1, 4, 5} starts outputs at
    // channels 1 and 5. Cuts along height, batch and width leave the channel lanes as they are.
    const Case cases[] = {
        {{2, 10, 2, 3}, 1, {4, 6}}, {{2, 10, 2, 3}, 1, {3, 7}}, {{1, 10, 1, 2}, 1, {1, 4, 5}},
        {{1, 5, 6, 2}, 2, {2, 4}},  {{3, 5, 2, 2}, 0, {1, 2}},  {{1, 3, 2, 6}, 3, {5, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axis);
        ExpectArmMatchesNaive(LAYER_SPLITV, SplitSizes(c.axis, c.slices), [&](LayerHarness& h) {
            h.AddInput(c.dims, DATA_TYPE_FLOAT, SliceIota(DimsVectorUtils::Count(c.dims)));
            for (size_t j = 0; j < c.slices.size(); ++j) h.AddOutput();
        });
    }
    // Rebuilt blocks get zero pad lanes: the 3-channel output's fourth lane.
    ArmLayerHarness h(LAYER_SPLITV, SplitSizes(1, {3, 7}));
    h.AddInput({1, 10, 1, 2}, DATA_TYPE_FLOAT, SliceIota(20));
    h.AddOutput();
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    // Filling the outputs with 9 beforehand tells a written zero from memory that was zero
    // already. The sizes are whole blocks: 3 channels take 1 * 2 * 4 = 8 floats and 7 channels
    // take 2 * 2 * 4 = 16.
    std::fill_n(BlobData<float>(h.output(0)), 8, 9.0f);
    std::fill_n(BlobData<float>(h.output(1)), 16, 9.0f);
    ASSERT_EQ(h.Forward(), KRN_OK);
    EXPECT_EQ(BlobData<float>(h.output(0))[3], 0.0f);
    // The second block starts at float 8 and holds channels 4 to 6 of this output in lanes 0 to 2,
    // so lane 3 is padding.
    EXPECT_EQ(BlobData<float>(h.output(1))[8 + 3], 0.0f);
    EXPECT_EQ(h.OutputValues(1), SliceChannels({3, 4, 5, 6, 7, 8, 9}, 2));
}

TEST(ArmSplitVTest, RefusesBeforeAnyCopy) {
    nimbo_test::BlobFactory blobs;
    Blob* in = SlicePacked(blobs, {1, 6, 1, 1}, true);
    Blob* a = SlicePacked(blobs, {1, 4, 1, 1}, false);
    Blob* b = SlicePacked(blobs, {1, 4, 1, 1}, false);
    const char* message = "ArmSplitVLayerAcc has invalid param, slices size != output blobs size";
    // Two slices for three outputs; outputs larger than the input.
    EXPECT_EQ(nimbo_test::RunAcc(LAYER_SPLITV, SplitSizes(1, {2, 4}).get(), nullptr, {in}, {a, b, a}, DEVICE_ARM)
                  .message(),
              message);
    // The slices agree with both outputs but add up to 8 channels where the input has 6. The first
    // output alone would fit, and a copy would have left 0, 1, 2, 3 in it, so the zeros checked
    // below show that the sum is tested before anything is written.
    const Status status = nimbo_test::RunAcc(LAYER_SPLITV, SplitSizes(1, {4, 4}).get(), nullptr, {in}, {a, b},
                                             DEVICE_ARM);
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), message);
    EXPECT_EQ(ArmBlobValues(a), std::vector<float>(4, 0.0f));
}

}  // namespace
}  // namespace krni
