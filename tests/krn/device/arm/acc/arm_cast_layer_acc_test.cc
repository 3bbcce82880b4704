#include "krn/device/arm/acc/arm_cast_layer_acc.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "krn/interpreter/layer_param/cast_layer_param.h"
#include "krn/utils/blob_data_utils.h"
#include "support/arm_layer_harness.h"

namespace krni {
namespace {

using nimbo_test::ArmLayerHarness;

std::shared_ptr<CastLayerParam> To(DataType type) {
    auto param = std::make_shared<CastLayerParam>();
    param->to = type;
    return param;
}

// A cast of dims in one format; the output takes the input's format as the network gives it.
struct Cast {
    Cast(DataType from, DataType to, DimsVector dims, DataFormat format, const std::vector<float>& values = {})
        : h(LAYER_CAST, To(to)) {
        in = h.AddInput(dims, from, values, "", format);
        out = h.AddOutput("", to);
        out->GetBlobDesc().data_format = format;
    }
    ArmLayerHarness h;
    Blob* in;
    Blob* out;
};

TEST(ArmCastTest, FloatToInt32TruncatesAndSaturates) {
    Cast c(DATA_TYPE_FLOAT, DATA_TYPE_INT32, {1, 6, 1, 1}, DATA_FORMAT_NC4HW4,
           {-1.7f, 2.9f, NAN, 3e9f, -3e9f, -0.5f});
    ASSERT_EQ(c.h.Init(), KRN_OK);
    ASSERT_EQ(c.h.Forward(), KRN_OK);
    const int32_t* out = BlobData<int32_t>(c.out);
    EXPECT_EQ(std::vector<int32_t>(out, out + 6), (std::vector<int32_t>{-1, 2, 0, INT_MAX, INT_MIN, 0}));

    Cast back(DATA_TYPE_INT32, DATA_TYPE_FLOAT, {1, 1, 1, 1}, DATA_FORMAT_NC4HW4);
    BlobData<int32_t>(back.in)[0] = 16777217;
    ASSERT_EQ(back.h.Init(), KRN_OK);
    ASSERT_EQ(back.h.Forward(), KRN_OK);
    EXPECT_EQ(BlobData<float>(back.out)[0], 16777216.0f);
}

// At a precision that computes no bfloat16 a cast to it writes float,
// holding the values truncated to bfloat16 (from float and from int32); at
// low precision it writes bfloat16.
TEST(ArmCastTest, ToBfloat16WritesFloatWhereNoBfloat16IsComputed) {
    for (Precision precision : {PRECISION_HIGH, PRECISION_NORMAL, PRECISION_LOW}) {
        SCOPED_TRACE(precision);
        for (DataType from : {DATA_TYPE_FLOAT, DATA_TYPE_INT32}) {
            if (from == DATA_TYPE_INT32 && precision == PRECISION_LOW) {
                continue;  // no int32 to bfloat16 kernel (RefusedCasts)
            }
            Cast c(from, DATA_TYPE_BFP16, {1, 2, 1, 1}, DATA_FORMAT_NC4HW4, {257, -3.1f});
            c.h.precision = precision;
            ASSERT_EQ(c.h.Init(), KRN_OK);
            EXPECT_EQ(c.out->GetBlobDesc().data_type, precision == PRECISION_LOW ? DATA_TYPE_BFP16 : DATA_TYPE_FLOAT);
            ASSERT_EQ(c.h.Forward(), KRN_OK);
            // 257 truncates to 256; -3.1 to -3.09375, its int32 -3 stays.
            EXPECT_EQ(c.h.OutputValues(), (std::vector<float>{256, from == DATA_TYPE_INT32 ? -3.0f : -3.09375f}));
        }
    }
}

// A same-type cast copies whole blocks, yet hands on 0 in the pad lanes.
TEST(ArmCastTest, SameTypeCopiesChannelsAndLeavesPadLanesZero) {
    Cast c(DATA_TYPE_FLOAT, DATA_TYPE_FLOAT, {1, 3, 2, 2}, DATA_FORMAT_NC4HW4, std::vector<float>(12, 1.5f));
    for (int p = 0; p < 4; ++p) {
        BlobData<float>(c.in)[p * 4 + 3] = 9.0f;
    }
    ASSERT_EQ(c.h.Init(), KRN_OK);
    ASSERT_EQ(c.h.Forward(), KRN_OK);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(BlobData<float>(c.out)[i], i % 4 == 3 ? 0.0f : 1.5f) << i;
    }
    // In place: nothing to copy (ASan would report an overlapping memcpy).
    c.out->SetHandle(c.in->GetHandle());
    EXPECT_EQ(c.h.Forward(), KRN_OK);

    // No channels: nothing to convert.
    Cast none(DATA_TYPE_FLOAT, DATA_TYPE_INT32, {1, 0, 2, 2}, DATA_FORMAT_NC4HW4);
    ASSERT_EQ(none.h.Init(), KRN_OK);
    EXPECT_EQ(none.h.Forward(), KRN_OK);
}

// Float to bfloat16 truncates as the Reformat does, bfloat16 to float is
// exact; both over whole blocks and the values after them (a plain blob of 6).
TEST(ArmCastTest, FloatAndBfloat16ConvertBothWays) {
    const std::vector<float> values = {3.0078125f, -1.7f, NAN, INFINITY, -0.0f, 65536.5f};
    for (DataFormat format : {DATA_FORMAT_NCHW, DATA_FORMAT_NC4HW4}) {
        SCOPED_TRACE(format);
        Cast narrow(DATA_TYPE_FLOAT, DATA_TYPE_BFP16, {1, 6, 1, 1}, format, values);
        ASSERT_EQ(narrow.h.Init(), KRN_OK);
        ASSERT_EQ(narrow.h.Forward(), KRN_OK);
        const std::vector<float> narrowed = narrow.h.OutputValues();
        ASSERT_EQ(narrowed.size(), values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            const float expected = bfp16_struct(values[i]);
            EXPECT_TRUE(narrowed[i] == expected || (std::isnan(narrowed[i]) && std::isnan(expected))) << i;
        }
        EXPECT_EQ(narrowed[0], 3.0f);

        Cast widen(DATA_TYPE_BFP16, DATA_TYPE_FLOAT, {1, 6, 1, 1}, format, {1.5f, -2.0f, 3.0f, 0.25f, 7.0f, -8.0f});
        ASSERT_EQ(widen.h.Init(), KRN_OK);
        ASSERT_EQ(widen.h.Forward(), KRN_OK);
        EXPECT_EQ(widen.h.OutputValues(), (std::vector<float>{1.5f, -2.0f, 3.0f, 0.25f, 7.0f, -8.0f}));
    }
}

// A pair of types without a kernel is refused when the acceleration is made;
// a layout mismatch at Forward.
TEST(ArmCastTest, RefusedCasts) {
    struct Case {
        DataType from, to;
        DataFormat format;
        const char* message;
    };
    const Case cases[] = {
        {DATA_TYPE_HALF, DATA_TYPE_HALF, DATA_FORMAT_NCHW, "ARM Cast: half to half is not supported"},
        {DATA_TYPE_FLOAT, DATA_TYPE_HALF, DATA_FORMAT_NCHW, "ARM Cast: float to half is not supported"},
        {DATA_TYPE_INT32, DATA_TYPE_BFP16, DATA_FORMAT_NC4HW4, "ARM Cast: int32 to bfp16 is not supported"},
        {DATA_TYPE_INT8, DATA_TYPE_INT8, DATA_FORMAT_NHWC4, "ARM Cast: int8 to int8 is not supported"},
    };
    for (const Case& c : cases) {
        Cast cast(c.from, c.to, {1, 2, 1, 1}, c.format);
        // Where bfloat16 is computed: elsewhere a cast to it writes float.
        cast.h.precision = PRECISION_LOW;
        testing::internal::CaptureStderr();
        const Status status = cast.h.Init();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, KRNERR_LAYER_ERR) << c.message;
        EXPECT_EQ(status.message(), c.message);
    }
    Cast layouts(DATA_TYPE_FLOAT, DATA_TYPE_FLOAT, {1, 2, 1, 1}, DATA_FORMAT_NCHW);
    layouts.out->GetBlobDesc().data_format = DATA_FORMAT_NC4HW4;
    ASSERT_EQ(layouts.h.Init(), KRN_OK);
    const Status status = layouts.h.Forward();
    EXPECT_EQ(status, KRNERR_LAYER_ERR);
    EXPECT_EQ(status.message(), "Unsupported data format in cast");
}

}  // namespace
}  // namespace krni
