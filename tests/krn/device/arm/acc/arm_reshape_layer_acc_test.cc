/*
 * Checks how the ARM reshape, flatten and squeeze layers move elements between shapes. Most inputs
 * are filled with their own NCHW index, so an output value tells where the element came from.
 * ReshapeCase bundles the harness with an input and an output of one layout; a test runs Init, may
 * then point the output at the memory of the input, and runs Forward. Some refusals come from Init
 * and others from Forward, and the tests pin down which.
 */
#include "krn/device/arm/acc/arm_reshape_layer_acc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

#include "krn/interpreter/layer_param/flatten_layer_param.h"
#include "krn/interpreter/layer_param/reshape_layer_param.h"
#include "krn/interpreter/layer_param/squeeze_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "support/arm_layer_harness.h"

namespace krni {
namespace {

using nimbo_test::ArmLayerHarness;
using nimbo_test::ExpectArmMatchesNaive;
using nimbo_test::LayerHarness;

// num_axes is derived from shape so that the two cannot disagree. Type 0 keeps the elements in
// NCHW order and type 1 keeps them in NHWC order.
std::shared_ptr<ReshapeLayerParam> ReshapeTo(const std::vector<int>& shape, int type) {
    auto param = std::make_shared<ReshapeLayerParam>();
    param->shape = shape;
    param->num_axes = static_cast<int>(shape.size());
    param->reshape_type = type;
    return param;
}

// Element i has value i. The counts used here are small enough for float to hold each index
// exactly.
std::vector<float> ReshapeIota(size_t count) {
    std::vector<float> values(count);
    std::iota(values.begin(), values.end(), 0.0f);
    return values;
}

// A reshape of the input in `format`, its output in the same format.
struct ReshapeCase {
    // The harness is built in the initialiser list because the body takes both blobs from it. in
    // and out are plain pointers into that harness, so they must not be used after the case is
    // gone. Init is left to the caller, who can still change the output descriptor first.
    ReshapeCase(const DimsVector& dims, const std::vector<int>& shape, int type, DataFormat format,
                DataType data_type = DATA_TYPE_FLOAT)
        : h(LAYER_RESHAPE, ReshapeTo(shape, type)) {
        in = h.AddInput(dims, data_type, ReshapeIota(DimsVectorUtils::Count(dims)), "", format);
        out = h.AddOutput("", data_type);
        out->GetBlobDesc().data_format = format;
    }
    ArmLayerHarness h;
    Blob* in;
    Blob* out;
};

TEST(ArmReshapeTest, PackedFloatInBothElementOrders) {
    ReshapeCase nchw({1, 3, 2, 2}, {1, 6, 2, 1}, 0, DATA_FORMAT_NC4HW4);
    ASSERT_EQ(nchw.h.Init(), KRN_OK);
    ASSERT_EQ(nchw.h.Forward(), KRN_OK);
    // Channel k holds NCHW elements 2k and 2k + 1; the second block's pad lanes are 0.
    EXPECT_EQ(nchw.h.OutputValues(), ReshapeIota(12));
    const float* raw = BlobData<float>(nchw.out);
    // With 2 positions per block, the second block starts at position 2. It holds channels 4 and 5
    // in lanes 0 and 1, which leaves lanes 2 and 3 as padding.
    for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(raw[(2 + p) * 4 + 2], 0.0f);
        EXPECT_EQ(raw[(2 + p) * 4 + 3], 0.0f);
    }

    ReshapeCase nhwc({1, 3, 2, 2}, {1, 6, 2, 1}, 1, DATA_FORMAT_NC4HW4);
    ASSERT_EQ(nhwc.h.Init(), KRN_OK);
    ASSERT_EQ(nhwc.h.Forward(), KRN_OK);
    // Input element (c, h, w) has NHWC index (h * 2 + w) * 3 + c; output (c, h) takes NHWC index h * 6 + c.
    std::vector<float> in_nhwc(12);
    for (int c = 0; c < 3; ++c) {
        for (int p = 0; p < 4; ++p) {
            // The input value is the NCHW index c * 4 + p. For c = 1 and p = 2, the value 6 lands
            // at NHWC index 2 * 3 + 1 = 7.
            in_nhwc[p * 3 + c] = static_cast<float>(c * 4 + p);
        }
    }
    const std::vector<float> out = nhwc.h.OutputValues();
    for (int c = 0; c < 6; ++c) {
        for (int h = 0; h < 2; ++h) {
            // For c = 1 and h = 1, out[3] must be in_nhwc[1 * 6 + 1] = in_nhwc[7], which is 6.
            EXPECT_EQ(out[c * 2 + h], in_nhwc[h * 6 + c]) << c << "," << h;
        }
    }
}

TEST(ArmReshapeTest, PlainTypeZeroSharesAndTypeOneWorksInPlace) {
    ReshapeCase shared({1, 3, 2, 2}, {1, 2, 6, 1}, 0, DATA_FORMAT_NCHW);
    ASSERT_EQ(shared.h.Init(), KRN_OK);
    // Both blobs now use the same memory. Type 0 on plain data keeps the element order, so Forward
    // has nothing to move.
    shared.out->SetHandle(shared.in->GetHandle());
    // ASan reports the overlapping memcpy a copy would be.
    ASSERT_EQ(shared.h.Forward(), KRN_OK);
    EXPECT_EQ(shared.h.OutputValues(), ReshapeIota(12));

    for (DataType data_type : {DATA_TYPE_FLOAT, DATA_TYPE_BFP16}) {
        // The run with separate buffers is the reference for the in-place run below. The values 0
        // to 11 are exact in bfloat16 too, so both types can be compared exactly.
        ReshapeCase apart({1, 3, 2, 2}, {1, 2, 3, 2}, 1, DATA_FORMAT_NCHW, data_type);
        ASSERT_EQ(apart.h.Init(), KRN_OK);
        ASSERT_EQ(apart.h.Forward(), KRN_OK);
        ReshapeCase in_place({1, 3, 2, 2}, {1, 2, 3, 2}, 1, DATA_FORMAT_NCHW, data_type);
        ASSERT_EQ(in_place.h.Init(), KRN_OK);
        // Type 1 does reorder plain data, so with shared memory the layer must not overwrite an
        // element before it has been read.
        in_place.out->SetHandle(in_place.in->GetHandle());
        ASSERT_EQ(in_place.h.Forward(), KRN_OK);
        EXPECT_EQ(in_place.h.OutputValues(), apart.h.OutputValues()) << data_type;
        // Shows that the elements really moved, as two plain copies would also equal each other.
        // Output (c 0, h 0, w 1) has NHWC index 2, which in the input is channel 2 at position 0:
        // the value is 8, not 1.
        EXPECT_NE(apart.h.OutputValues(), ReshapeIota(12));
    }
}

TEST(ArmReshapeTest, Int8NHWC4RoundTripsWithoutReadingPadBytes) {
    // Five channels before and after, so each pixel takes 8 bytes, of which the last three are
    // padding on both sides.
    ArmLayerHarness h(LAYER_RESHAPE, ReshapeTo({1, 5, 4, 1}, 0));
    std::vector<int8_t> values(20);
    std::iota(values.begin(), values.end(), int8_t(-10));
    Blob* in = h.AddInt8Input({1, 5, 2, 2}, values, {1.0f});
    // Pad bytes of every pixel hold garbage the reshape must not carry over.
    int8_t* raw_in = BlobData<int8_t>(in);
    for (int p = 0; p < 4; ++p) {
        for (int c = 5; c < 8; ++c) raw_in[p * 8 + c] = 99;
    }
    Blob* out = h.blobs.MakeInt8({}, {}, {1.0f}, {0}, "out8");
    out->GetBlobDesc().data_format = DATA_FORMAT_NHWC4;
    h.AddOutput(out);
    ASSERT_EQ(h.Init(), KRN_OK);
    ASSERT_EQ(h.Forward(), KRN_OK);
    EXPECT_EQ(h.OutputValues(), std::vector<float>(values.begin(), values.end()));
    const int8_t* raw_out = BlobData<int8_t>(out);
    for (int p = 0; p < 4; ++p) {
        // The 99 written to the input padding would show up here if whole pixels were copied.
        for (int c = 5; c < 8; ++c) EXPECT_EQ(raw_out[p * 8 + c], 0) << p;
    }
}

// Int32 data (an index blob) moves as float does, in both layouts and orders.
TEST(ArmReshapeTest, Int32MovesAsFloat) {
    for (DataFormat format : {DATA_FORMAT_NCHW, DATA_FORMAT_NC4HW4}) {
        for (int type : {0, 1}) {
            SCOPED_TRACE(std::to_string(format) + " type " + std::to_string(type));
            ReshapeCase as_float({1, 3, 2, 2}, {1, 2, 3, 2}, type, format);
            ReshapeCase as_int32({1, 3, 2, 2}, {1, 2, 3, 2}, type, format, DATA_TYPE_INT32);
            // Pointers, so the loop runs the two cases themselves. The in and out of a copied case
            // would still refer to the original.
            for (ReshapeCase* r : {&as_float, &as_int32}) {
                ASSERT_EQ(r->h.Init(), KRN_OK);
                ASSERT_EQ(r->h.Forward(), KRN_OK);
            }
            EXPECT_EQ(as_int32.h.OutputValues(), as_float.h.OutputValues());
        }
    }
}

TEST(ArmReshapeTest, RefusedInputs) {
    // A type the movers do not move is refused when the acceleration is made.
    ReshapeCase half({1, 3, 2, 2}, {1, 6, 2, 1}, 0, DATA_FORMAT_NC8HW8, DATA_TYPE_HALF);
    // Unlike the layout cases below, an unsupported element type does not get as far as Forward.
    const Status refused = half.h.Init();
    EXPECT_EQ(refused, KRNERR_LAYER_ERR);
    EXPECT_EQ(refused.message(), "ARM Reshape: half is not supported");

    struct Case {
        DataType data_type;
        DataFormat format;
        int type;
        const char* message;
    };
    const Case cases[] = {
        {DATA_TYPE_FLOAT, DATA_FORMAT_NHWC, 0, "Unsupported data format in reshape"},
    };
    for (const Case& c : cases) {
        ReshapeCase r({1, 3, 2, 2}, {1, 6, 2, 1}, c.type, c.format, c.data_type);
        // Init accepts the NHWC blobs; the layout is looked at when Forward picks how to move the
        // data.
        ASSERT_EQ(r.h.Init(), KRN_OK);
        const Status status = r.h.Forward();
        EXPECT_EQ(status, KRNERR_LAYER_ERR) << c.message;
        EXPECT_EQ(status.message(), c.message);
    }
    // A reshape type no device knows is refused by the layer's shape step.
    for (DataFormat format : {DATA_FORMAT_NC4HW4, DATA_FORMAT_NCHW}) {
        ReshapeCase r({1, 3, 2, 2}, {1, 6, 2, 1}, 2, format, DATA_TYPE_FLOAT);
        ::testing::internal::CaptureStderr();
        const Status status = r.h.Init();
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, KRNERR_PARAM_ERR);
        EXPECT_EQ(status.message(), "ReshapeLayer layer: reshape type 2 is neither 0 nor 1");
    }

    // No usable record, no workspace, no input.
    nimbo_test::BlobFactory blobs;
    Blob* in = nimbo_test::MakeArmBlob(blobs, {1, 4, 1, 1}, DATA_FORMAT_NC4HW4);
    Blob* out = nimbo_test::MakeArmBlob(blobs, {1, 4}, DATA_FORMAT_NC4HW4);
    LayerParam bare;
    // A plain LayerParam is not a ReshapeLayerParam, so the layer has no shape or type to work
    // from.
    EXPECT_EQ(nimbo_test::RunAcc(LAYER_RESHAPE, &bare, nullptr, {in}, {out}, DEVICE_ARM), KRNERR_MODEL_ERR);
    ArmReshapeLayerAcc acc;
    ReshapeLayerParam param;
    // Calls the layer directly because this case needs a null context. Init accepts it, and the
    // lack shows when Forward asks for its workspace.
    ASSERT_EQ(acc.Init(nullptr, &param, nullptr, {in}, {out}), KRN_OK);
    const Status no_workspace = acc.Forward({in}, {out});
    EXPECT_EQ(no_workspace, KRNERR_INST_ERR);
    EXPECT_EQ(no_workspace.message(), "arm workspace allocation failed");
    // Still no workspace here, yet the error is the one for the missing input, so the inputs are
    // checked first.
    EXPECT_EQ(acc.Forward({}, {out}), KRNERR_LAYER_ERR);

    // An output in another layout than the input's would be overrun or misread.
    for (const DataFormat out_format : {DATA_FORMAT_NCHW, DATA_FORMAT_NC4HW4}) {
        const DataFormat in_format = out_format == DATA_FORMAT_NCHW ? DATA_FORMAT_NC4HW4 : DATA_FORMAT_NCHW;
        ReshapeCase r({1, 5, 3, 3}, {1, 45, 1}, 0, in_format);
        // The 45 output values take 45 floats in NCHW but 12 blocks of four, 48 floats, when
        // packed. The descriptor is changed before Init, and the mismatch is reported by Forward.
        r.out->GetBlobDesc().data_format = out_format;
        ASSERT_EQ(r.h.Init(), KRN_OK);
        const Status status = r.h.Forward();
        EXPECT_EQ(status, KRNERR_PARAM_ERR);
        EXPECT_EQ(status.message(), "Error: reshape input and output layouts differ");
    }
}

TEST(ArmReshapeTest, MatchesTheCpuDevice) {
    // For LAYER_FLATTEN just type and dims are used, as its param is built without a shape.
    struct Case {
        LayerType type;
        DimsVector dims;
        std::vector<int> shape;
        int reshape_type;
    };
    const Case cases[] = {
        {LAYER_RESHAPE, {1, 3, 4, 5}, {1, 5, 4, 3}, 0},  {LAYER_RESHAPE, {2, 5, 2, 3}, {2, 10, 3, 1}, 0},
        {LAYER_RESHAPE, {1, 10, 2, 2}, {1, 5, 8, 1}, 1}, {LAYER_RESHAPE, {2, 3, 2, 5}, {2, 5, 3, 2}, 1},
        {LAYER_FLATTEN, {2, 5, 3, 1}, {}, 1},
    };
    for (const Case& c : cases) {
        std::shared_ptr<LayerParam> param;
        if (c.type == LAYER_FLATTEN) {
            param = std::make_shared<FlattenLayerParam>();
        } else {
            param = ReshapeTo(c.shape, c.reshape_type);
        }
        SCOPED_TRACE(c.dims[1]);
        ExpectArmMatchesNaive(c.type, param, [&](LayerHarness& h) {
            h.AddInput(c.dims, DATA_TYPE_FLOAT, ReshapeIota(DimsVectorUtils::Count(c.dims)));
            Blob* out = h.AddOutput();
            // The same setup runs for both devices. The cast gives null for the CPU harness, whose
            // output keeps its own layout.
            if (dynamic_cast<ArmLayerHarness*>(&h)) {
                out->GetBlobDesc().data_format = DATA_FORMAT_NC4HW4;
            }
        });
    }
}

TEST(ArmSqueezeTest, CopiesUnlessShared) {
    auto param = std::make_shared<SqueezeLayerParam>();
    // Axes 0 and 2 have size 1, so [1, 3, 1, 4] becomes [3, 4] with the elements in the same
    // order.
    param->axes = {0, 2};
    ArmLayerHarness h(LAYER_SQUEEZE, param);
    h.AddInput({1, 3, 1, 4}, DATA_TYPE_FLOAT, ReshapeIota(12), "", DATA_FORMAT_NCHW);
    Blob* out = h.AddOutput();
    out->GetBlobDesc().data_format = DATA_FORMAT_NCHW;
    ASSERT_EQ(h.Init(), KRN_OK);
    ASSERT_EQ(h.Forward(), KRN_OK);
    EXPECT_EQ(out->GetBlobDesc().dims, (DimsVector{3, 4}));
    EXPECT_EQ(h.OutputValues(), ReshapeIota(12));
    // The second Forward runs with source and destination at the same address, where the copy has
    // to be skipped because memcpy must not overlap.
    out->SetHandle(h.input(0)->GetHandle());
    EXPECT_EQ(h.Forward(), KRN_OK);
}

}  // namespace
}  // namespace krni
