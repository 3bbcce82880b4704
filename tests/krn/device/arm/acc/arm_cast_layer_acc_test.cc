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

TEST(ArmCastTest, RefusedCasts) {
    struct Case {
        DataType from, to;
        DataFormat in_format, out_format;
        const char* message;
    };
    const Case cases[] = {
        {DATA_TYPE_FLOAT, DATA_TYPE_FLOAT, DATA_FORMAT_NCHW, DATA_FORMAT_NC4HW4, "Unsupported data format in cast"},
        {DATA_TYPE_HALF, DATA_TYPE_HALF, DATA_FORMAT_NCHW, DATA_FORMAT_NCHW, "Unsupported data type in cast"},
        {DATA_TYPE_FLOAT, DATA_TYPE_HALF, DATA_FORMAT_NCHW, DATA_FORMAT_NCHW, "Unsupported data type in cast"},
        {DATA_TYPE_INT8, DATA_TYPE_INT8, DATA_FORMAT_NHWC4, DATA_FORMAT_NHWC4, "Unsupported data type in cast"},
    };
    for (const Case& c : cases) {
        Cast cast(c.from, c.to, {1, 2, 1, 1}, c.in_format);
        cast.out->GetBlobDesc().data_format = c.out_format;
        ASSERT_EQ(cast.h.Init(), KRN_OK);
        Status status = cast.h.Forward();
        EXPECT_EQ(status, KRNERR_LAYER_ERR) << c.message;
        EXPECT_EQ(status.message(), c.message);
    }
}

}  // namespace
}  // namespace krni
