/*
 * Checks padding and strided slicing on the CPU, with small ramps as input so that each output
 * value tells which element it came from. The two pad layers order their pads differently: one
 * takes begin and end pairs from the innermost axis outwards, the other takes the begins of the
 * axes in order and then their ends. The slice layers differ likewise, one listing its ranges
 * innermost first and the other naming its axes. Most cases run one acc on blobs with ready output
 * dims, while those that fold constants go through a layer harness, which works out the output
 * dims.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "krn/core/data_flag_utils.h"
#include "krn/interpreter/layer_param/pad_layer_param.h"
#include "krn/interpreter/layer_param/stride_slice_layer_param.h"
#include "krn/utils/dims_vector_utils.h"
#include "support/blob_factory.h"
#include "support/layer_harness.h"
#include "support/test_values.h"

namespace krni {
namespace {

using nimbo_test::Ramp;

using nimbo_test::BlobFactory;
using nimbo_test::LayerHarness;
using nimbo_test::RunAcc;

// The pads are stored as given, so the caller must use the order of the layer it runs. Type 0
// fills with value, 1 reflects and 2 repeats the edge.
PadLayerParam Pad(std::vector<int> pads, int type, float value = 0.0f) {
    PadLayerParam param;
    param.pads     = pads;
    param.pad_type = type;
    param.value    = value;
    return param;
}

TEST(CpuPadSliceLayerAccTest, PadModes) {
    struct Case {
        DimsVector in_dims;
        std::vector<int> pads;
        int type;
        DataType data_type;
        float value;
        DimsVector out_dims;
        std::vector<float> expected;
    };
    // Pads are width, height, then channel, each as begin and end. The second row, {1, 0, 0, 0, 1,
    // 0}, adds a column on the left and a channel in front: channel 0 is all fill, channel 1 is
    // fill, 0, 1. Reflection leaves out the edge itself, so 0 1 2 3 padded by 2 starts with 2 1
    // and ends with 2 1.
    const Case cases[] = {
        {{1, 1, 2, 2}, {1, 1, 1, 1, 0, 0}, 0, DATA_TYPE_FLOAT, 5.0f, {1, 1, 4, 4},
         {5, 5, 5, 5, 5, 0, 1, 5, 5, 2, 3, 5, 5, 5, 5, 5}},
        {{1, 1, 1, 2}, {1, 0, 0, 0, 1, 0}, 0, DATA_TYPE_INT32, 0.0f, {1, 2, 1, 3}, {0, 0, 0, 0, 0, 1}},
        {{1, 1, 1, 4}, {2, 2, 0, 0, 0, 0}, 1, DATA_TYPE_FLOAT, 0, {1, 1, 1, 8}, {2, 1, 0, 1, 2, 3, 2, 1}},
        {{1, 1, 2, 1}, {0, 0, 1, 1, 0, 0}, 1, DATA_TYPE_FLOAT, 0, {1, 1, 4, 1}, {1, 0, 1, 0}},
        {{1, 1, 1, 3}, {2, 2, 0, 0, 0, 0}, 2, DATA_TYPE_FLOAT, 0, {1, 1, 1, 7}, {0, 0, 0, 1, 2, 2, 2}},
        {{1, 1, 1, 1}, {1, 1, 1, 1, 0, 0}, 2, DATA_TYPE_FLOAT, 0, {1, 1, 3, 3}, std::vector<float>(9, 0)},
        // Int64 elements move whole, in every mode, and the fill is an int64
        // beyond int32 (moved as 4-byte words they failed every forward).
        {{1, 1, 1, 2}, {1, 1, 0, 0, 0, 0}, 0, DATA_TYPE_INT64, 5e9f, {1, 1, 1, 4}, {5e9f, 0, 1, 5e9f}},
        {{1, 1, 1, 4}, {2, 2, 0, 0, 0, 0}, 1, DATA_TYPE_INT64, 0, {1, 1, 1, 8}, {2, 1, 0, 1, 2, 3, 2, 1}},
        {{1, 1, 1, 3}, {2, 2, 0, 0, 0, 0}, 2, DATA_TYPE_INT64, 0, {1, 1, 1, 7}, {0, 0, 0, 1, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        BlobFactory blobs;
        PadLayerParam param = Pad(c.pads, c.type, c.value);
        Blob* in            = blobs.Make(c.in_dims, c.data_type, Ramp(DimsVectorUtils::Count(c.in_dims)));
        Blob* out           = blobs.Make(c.out_dims, c.data_type);
        ASSERT_EQ(RunAcc(LAYER_PAD, &param, nullptr, {in}, {out}), KRN_OK);
        // Exact comparison holds even for 5e9, which is 2^9 * 9765625 and so fits the 24
        // significant bits of a float.
        EXPECT_EQ(BlobFactory::Values(out), c.expected);
    }
}

TEST(CpuPadSliceLayerAccTest, PadRefusesReadsOutsideTheInput) {
    struct Case {
        std::vector<int> pads;
        int type;
        DimsVector out_dims;
    };
    // In the first three rows the output dims agree with the pads, so only the rule of the mode
    // can refuse them. Reflecting by 2 on a width of 2 would need column 2, and the last one is 1;
    // the largest valid pad is the extent less one.
    const Case cases[] = {
        {{2, 0, 0, 0, 0, 0}, 1, {1, 1, 2, 4}},  // reflect pad equal to the extent
        {{0, 0, 0, 0, 1, 0}, 1, {1, 2, 2, 2}},  // reflect with a channel pad
        {{0, 0, 0, 0, 1, 0}, 2, {1, 2, 2, 2}},  // edge with a channel pad
        {{1, 1, 0, 0, 0, 0}, 0, {1, 1, 2, 5}},  // output dims that do not match
        {{1, 1}, 0, {1, 1, 2, 4}},              // pads missing
    };
    for (const Case& c : cases) {
        BlobFactory blobs;
        PadLayerParam param = Pad(c.pads, c.type);
        Status status       = RunAcc(LAYER_PAD, &param, nullptr, {blobs.Make({1, 1, 2, 2})}, {blobs.Make(c.out_dims)});
        EXPECT_EQ(status, KRNERR_PARAM_ERR) << c.type;
    }
    BlobFactory blobs;
    // No padding at all and equal dims leave the unknown type 3 as the only fault.
    PadLayerParam param = Pad({0, 0, 0, 0, 0, 0}, 3);
    Blob* in            = blobs.Make({1, 1, 2, 2});
    EXPECT_EQ(RunAcc(LAYER_PAD, &param, nullptr, {in}, {in}).message(),
              "Error: CpuPadLayerAcc layer param is not supported");
    param.pad_type = 0;
    EXPECT_EQ(RunAcc(LAYER_PAD, &param, nullptr, {blobs.Make({1, 1, 2, 2}, DATA_TYPE_HALF)},
                     {blobs.Make({1, 1, 2, 2}, DATA_TYPE_HALF)}),
              KRNERR_MODEL_ERR);
}

TEST(CpuPadSliceLayerAccTest, PadV2PadsLeadingAxes) {
    // Pads from an int64 input saturate; only axis 0 of four is padded.
    auto param = std::make_shared<PadLayerParam>(Pad({}, 0, 7.0f));
    LayerHarness h(LAYER_PADV2, param);
    h.runtime_mode = RUNTIME_MODE_CONST_FOLD;
    h.AddInput({1, 3, 4, 5}, DATA_TYPE_FLOAT, Ramp(60));
    h.AddInput({2}, DATA_TYPE_INT64, {1, 2});
    h.AddConstant("input0", {1, 3, 4, 5}, DATA_TYPE_FLOAT, Ramp(60));
    h.AddConstant("input1", {2}, DATA_TYPE_INT64, {1, 2});
    h.AddOutput();
    ASSERT_EQ(h.Init(), KRN_OK);
    ASSERT_EQ(h.Forward(), KRN_OK);
    EXPECT_EQ(h.output(0)->GetBlobDesc().dims, (DimsVector{4, 3, 4, 5}));
    const std::vector<float> out = h.OutputValues();
    // Axis 0 grows from 1 to 1 + 1 + 2 = 4 slices of 60 values. The input lands in slice 1, values
    // 60 to 119, and the rest is fill.
    for (int i = 0; i < 240; ++i) EXPECT_EQ(out[i], i >= 60 && i < 120 ? float(i - 60) : 7.0f) << i;
    // The list began empty; the layer has written the pads it read from the second input into the
    // shared param.
    EXPECT_EQ(param->pads, (std::vector<int>{1, 2}));

    BlobFactory blobs;
    Blob* row     = blobs.Make({1, 4}, DATA_TYPE_FLOAT, {0, 1, 2, 3});
    // Both begins come first, then both ends, so this pads only axis 1, by 2 on each side.
    PadLayerParam mirror = Pad({0, 2, 0, 2}, 1);
    Blob* wide    = blobs.Make({1, 8});
    ASSERT_EQ(RunAcc(LAYER_PADV2, &mirror, nullptr, {row}, {wide}), KRN_OK);
    EXPECT_EQ(BlobFactory::Values(wide), (std::vector<float>{2, 1, 0, 1, 2, 3, 2, 1}));
    // Int64 elements move whole; a constant fill of -1.5 is the int64 -1.
    Blob* longs          = blobs.Make({1, 2}, DATA_TYPE_INT64, {3e9f, -3});
    Blob* longs_out      = blobs.Make({2, 3}, DATA_TYPE_INT64);
    // One row goes above and one column to the right: the first row is all fill, the second is the
    // input followed by fill.
    PadLayerParam filled = Pad({1, 0, 0, 1}, 0, -1.5f);
    ASSERT_EQ(RunAcc(LAYER_PADV2, &filled, nullptr, {longs}, {longs_out}), KRN_OK);
    EXPECT_EQ(BlobFactory::Values(longs_out), (std::vector<float>{-1, -1, -1, 3e9f, -3, -1}));
    // A pad of 1 is the most that an extent of 2 can reflect.
    PadLayerParam once = Pad({0, 1, 0, 1}, 1);
    Blob* once_out     = blobs.Make({1, 4}, DATA_TYPE_INT64);
    ASSERT_EQ(RunAcc(LAYER_PADV2, &once, nullptr, {longs}, {once_out}), KRN_OK);
    EXPECT_EQ(BlobFactory::Values(once_out), (std::vector<float>{-3, 3e9f, -3, 3e9f}));

    // The edge mode the packed device pads is refused when the acceleration
    // is made.
    PadLayerParam edge = Pad({0, 0, 0, 0}, 2);
    edge.name          = "pd";
    EXPECT_EQ(RunAcc(LAYER_PADV2, &edge, nullptr, {row}, {row}).message(),
              "CPU PadV2: layer pd pads by repeating edges, which the CPU device does not");
    PadLayerParam six = Pad({0, 0, 0, 0, 0, 0}, 0);
    EXPECT_EQ(RunAcc(LAYER_PADV2, &six, nullptr, {row}, {row}), KRNERR_PARAM_ERR);  // three axes on rank 2
    // The output width 4 + 4 = 8 matches, so the refusal is due to reflecting by 4 on an extent of
    // 4, one more than it allows.
    PadLayerParam far = Pad({0, 4, 0, 0}, 1);
    EXPECT_EQ(RunAcc(LAYER_PADV2, &far, nullptr, {row}, {blobs.Make({1, 8})}), KRNERR_PARAM_ERR);
}

TEST(CpuPadSliceLayerAccTest, StrideSliceNormalisesAndGuards) {
    BlobFactory blobs;
    StrideSliceLayerParam param;  // innermost first: W, H
    // A begin of -1 counts from the end, giving column 3 of 4, and an end of 0 stands for the full
    // extent. Rows 1 and 2 at column 3 are 1 * 4 + 3 = 7 and 2 * 4 + 3 = 11.
    param.begins  = {-1, 1};
    param.ends    = {0, 0};
    param.strides = {1, 1};
    Blob* in      = blobs.Make({3, 4}, DATA_TYPE_INT8, Ramp(12));
    Blob* out     = blobs.Make({2, 1}, DATA_TYPE_INT8);
    ASSERT_EQ(RunAcc(LAYER_STRIDED_SLICE, &param, nullptr, {in}, {out}), KRN_OK);
    EXPECT_EQ(BlobFactory::Values(out), (std::vector<float>{7, 11}));

    // The first list has a zero step, the second is shorter than the two axes it must cover.
    for (std::vector<int> strides : {std::vector<int>{0, 1}, std::vector<int>{1}}) {
        param.strides = strides;
        EXPECT_EQ(RunAcc(LAYER_STRIDED_SLICE, &param, nullptr, {in}, {out}), KRNERR_PARAM_ERR);
    }
    param.strides = {1, 1};
    EXPECT_EQ(RunAcc(LAYER_STRIDED_SLICE, &param, nullptr, {in}, {blobs.Make({3, 1}, DATA_TYPE_INT8)}),
              KRNERR_PARAM_ERR);  // three rows from row 1 of three
}

TEST(CpuPadSliceLayerAccTest, StrideSliceV2) {
    BlobFactory blobs;
    Blob* in = blobs.Make({1, 1, 2, 3}, DATA_TYPE_FLOAT, Ramp(6));
    StrideSliceV2LayerParam param;
    // Axis -1 is the width. Its begin -1 is column 2, and INT_MIN with step -1 runs past column 0,
    // so that column is included. On the height, INT_MAX is cut to the extent 2. That leaves row
    // 1, which is 3 4 5, read backwards.
    param.axes    = {-1, 2};
    param.begins  = {-1, 1};
    param.ends    = {INT_MIN, INT_MAX};
    param.strides = {-1, 1};
    Blob* out     = blobs.Make({1, 1, 1, 3});
    ASSERT_EQ(RunAcc(LAYER_STRIDED_SLICE_V2, &param, nullptr, {in}, {out}), KRN_OK);
    EXPECT_EQ(BlobFactory::Values(out), (std::vector<float>{5, 4, 3}));
    // The record is read, not rewritten: a negative axis counts afresh
    // against the rank of every later input.
    EXPECT_EQ(param.axes, (std::vector<int>{-1, 2}));

    // Begin equal to end selects nothing, which an ordinary run refuses.
    StrideSliceV2LayerParam empty;
    empty.axes    = {3};
    empty.begins  = {2};
    empty.ends    = {2};
    empty.strides = {1};
    Status status = RunAcc(LAYER_STRIDED_SLICE_V2, &empty, nullptr, {in}, {blobs.Make({1, 1, 2, 0})});
    EXPECT_EQ(status, KRNERR_PARAM_ERR);
    EXPECT_EQ(status.message(), "StrideSliceV2Layer param is invalid");

    // In the folding run with the rank unchanged the empty slice passes and
    // copies nothing, of data that follows the dims or of a constant alike.
    for (const bool constant : {false, true}) {
        // Each round gets its own copy of the param and a new harness, so nothing carries over
        // between the two kinds of input.
        auto folded = std::make_shared<StrideSliceV2LayerParam>(empty);
        LayerHarness h(LAYER_STRIDED_SLICE_V2, folded);
        h.runtime_mode = RUNTIME_MODE_CONST_FOLD;
        Blob* data = h.AddInput({1, 1, 2, 3}, DATA_TYPE_FLOAT, Ramp(6));
        if (constant) {
            h.AddConstant("input0", {1, 1, 2, 3}, DATA_TYPE_FLOAT, Ramp(6));
        } else {
            data->SetFlag(DATA_FLAG_CHANGE_IF_SHAPE_DIFFER);
        }
        Blob* sliced = h.AddOutput();
        ASSERT_EQ(h.Init(), KRN_OK) << constant;
        EXPECT_EQ(h.Forward(), KRN_OK) << constant;
        EXPECT_EQ(sliced->GetBlobDesc().dims, (DimsVector{1, 1, 2, 0})) << constant;
    }

    // The range 2 to 3 is no longer empty and the output dims would fit it, so the zero step alone
    // is refused.
    StrideSliceV2LayerParam zero = empty;
    zero.ends    = {3};
    zero.strides = {0};
    EXPECT_EQ(RunAcc(LAYER_STRIDED_SLICE_V2, &zero, nullptr, {in}, {blobs.Make({1, 1, 2, 1})}), KRNERR_PARAM_ERR);
}

}  // namespace
}  // namespace krni
