/*
 * Tests constant and reflect padding of float tensors in NC4HW4 layout, where channels are stored
 * in blocks of four and a last block may carry padding lanes, and also a few CPU settings.
 * MakeContext derives the output sizes from the pads, MakeInput writes values that encode their
 * own position, RunPad calls the chosen kernel, and At reads single elements back, so a misplaced
 * element shows where it came from. Refused calls must return an error and leave the output buffer
 * as it was.
 */
#include "krn/utils/pad_utils.h"

#include <gtest/gtest.h>

#include <vector>

#include "krn/utils/cpu_utils.h"

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace {

using krni::PadUtils;

// Negative, so it cannot be mistaken for an input value, which is 0 or more, or for the 7 in the
// padding lanes.
constexpr float kValue = -5.0f;

int Up4(int c) {
    return (c + 3) / 4 * 4;
}

// Context of a one-batch 4-D pad with the given input sizes and pads.
PadUtils::PadContext MakeContext(int c, int h, int w, int cb, int ce, int top, int bottom, int left, int right) {
    PadUtils::PadContext ctx;
    ctx.input_channel = c;
    ctx.input_channel_r4 = Up4(c);
    ctx.input_height = h;
    ctx.input_width = w;
    ctx.output_channel = c + cb + ce;
    // Rounds up the padded sum, not each part: 3 + 1 + 1 = 5 channels take 8 lanes, while rounding
    // each part first would give 12.
    ctx.output_channel_r4 = Up4(c + cb + ce);
    ctx.output_height = h + top + bottom;
    ctx.output_width = w + left + right;
    ctx.pad_channel_begin = cb;
    ctx.pad_channel_end = ce;
    ctx.pad_top = top;
    ctx.pad_bottom = bottom;
    ctx.pad_left = left;
    ctx.pad_right = right;
    ctx.value = kValue;
    return ctx;
}

// NC4HW4 input whose channel c, row y, column x holds 100c + 10y + x; the
// padding lanes hold 7.
std::vector<float> MakeInput(const PadUtils::PadContext& ctx) {
    const int h = ctx.input_height, w = ctx.input_width;
    std::vector<float> in(ctx.input_channel_r4 * h * w, 7.0f);
    for (int c = 0; c < ctx.input_channel; ++c)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) in[((c / 4) * h * w + y * w + x) * 4 + c % 4] = 100.0f * c + 10 * y + x;
    return in;
}

// Also accepts channels beyond the real ones, up to the rounded count, which is how tests look
// into padding lanes. In a 3x3 output, channel 5, row 1, column 2 is ((1 * 9 + 3 + 2) * 4 + 1) =
// 57.
float At(const std::vector<float>& out, const PadUtils::PadContext& ctx, int c, int y, int x) {
    const int h = ctx.output_height, w = ctx.output_width;
    return out[((c / 4) * h * w + y * w + x) * 4 + c % 4];
}

std::vector<float> RunPad(bool reflect, const PadUtils::PadContext& ctx, krni::Status* status = nullptr) {
    std::vector<float> in = MakeInput(ctx);
    // The fill of -99 appears in no expected result, so an element that the kernel skips is
    // noticed.
    std::vector<float> out(ctx.output_channel_r4 * ctx.output_height * ctx.output_width, -99.0f);
    const krni::DimsVector in_dims = {1, ctx.input_channel, ctx.input_height, ctx.input_width};
    const krni::DimsVector out_dims = {1, ctx.output_channel, ctx.output_height, ctx.output_width};
    const krni::Status s = reflect ? PadUtils::ReflectPadV2(in.data(), out.data(), in_dims, out_dims, ctx)
                                   : PadUtils::ConstPadV2(in.data(), out.data(), in_dims, out_dims, ctx);
    if (status) *status = s;
    EXPECT_TRUE(status || s == krni::KRN_OK) << s.description();
    return out;
}

TEST(PadUtilsTest, ConstantChannelPadBothSides) {
    // 3 channels, one before and one after: 5 channels; 0 and 4 hold the value,
    // 1..3 the input, and lanes 5..7 of the second block the value.
    const auto ctx = MakeContext(3, 2, 2, 1, 1, 1, 0, 0, 1);
    const auto out = RunPad(false, ctx);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            const bool inside = y >= 1 && x < 2;
            for (int c = 0; c < 8; ++c) {
                // Channel 2 at row 2, column 1 must hold input channel 1, row 1, column 1, which
                // is 111. Output channel 4 lines up with input lane 3, a padding lane holding 7,
                // and must get the pad value instead.
                const bool real = c >= 1 && c <= 3 && inside;
                const float want = real ? 100.0f * (c - 1) + 10 * (y - 1) + x : kValue;
                EXPECT_EQ(At(out, ctx, c, y, x), want) << c << " " << y << " " << x;
            }
        }
}

TEST(PadUtilsTest, ConstantChannelPadOffsets) {
    // Begin 2: lane 2 of block 0 is input channel 0, lanes 0 and 1 the value.
    const auto ctx = MakeContext(3, 1, 2, 2, 0, 0, 0, 0, 0);
    const auto out = RunPad(false, ctx);
    EXPECT_EQ(At(out, ctx, 0, 0, 1), kValue);
    EXPECT_EQ(At(out, ctx, 1, 0, 1), kValue);
    EXPECT_EQ(At(out, ctx, 2, 0, 1), 1.0f);
    // The single input block is split over two output blocks: channels 0 and 1 land in lanes 2 and
    // 3 of the first, channel 2 in lane 0 of the second.
    EXPECT_EQ(At(out, ctx, 4, 0, 0), 200.0f);
    EXPECT_EQ(At(out, ctx, 5, 0, 0), kValue);

    // Begin 4 (block aligned) moves whole blocks; the input's padding lanes become the value.
    const auto aligned = MakeContext(3, 1, 1, 4, 0, 0, 0, 0, 0);
    const auto out4 = RunPad(false, aligned);
    EXPECT_EQ(out4, (std::vector<float>{kValue, kValue, kValue, kValue, 0, 100, 200, kValue}));
}

TEST(PadUtilsTest, ConstantSpatialPadCopiesPaddingLanes) {
    const auto ctx = MakeContext(3, 2, 2, 0, 0, 1, 1, 2, 1);
    // Without channel padding whole blocks are copied, so the 7 in lane 3 survives, whereas the
    // channel pad tests expect the pad value there. What a padding lane holds thus depends on the
    // kind of pad.
    const auto out = RunPad(false, ctx);
    ASSERT_EQ(ctx.output_height, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const bool inside = y >= 1 && y <= 2 && x >= 2 && x <= 3;
            EXPECT_EQ(At(out, ctx, 0, y, x), inside ? 10.0f * (y - 1) + (x - 2) : kValue);
            // Lane 3 is padding: copied from the input inside, the value outside.
            EXPECT_EQ(At(out, ctx, 3, y, x), inside ? 7.0f : kValue);
        }
}

TEST(PadUtilsTest, ReflectMirrorsWithoutTheEdge) {
    // Row (1, 2, 3) by 2 left and 1 right gives (3, 2, 1, 2, 3, 2).
    auto ctx = MakeContext(1, 1, 3, 0, 0, 0, 0, 2, 1);
    std::vector<float> in = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
    std::vector<float> out(6 * 4);
    // The edge element is not repeated: with 2 on the left, output 0 reads input 2 and output 1
    // reads input 1. On the right, output 5 would be input 3 and mirrors to 2 * (3 - 1) - 3 = 1,
    // which holds 2.
    ASSERT_EQ(PadUtils::ReflectPadV2(in.data(), out.data(), {1, 1, 1, 3}, {1, 1, 1, 6}, ctx), 0);
    std::vector<float> lane0;
    for (int x = 0; x < 6; ++x) lane0.push_back(out[x * 4]);
    EXPECT_EQ(lane0, (std::vector<float>{3, 2, 1, 2, 3, 2}));

    // Rows too: 3 rows padded 2 on top and 1 below give rows (2, 1, 0, 1, 2, 1).
    ctx = MakeContext(2, 3, 2, 0, 0, 2, 1, 0, 0);
    const auto res = RunPad(true, ctx);
    const int rows[] = {2, 1, 0, 1, 2, 1};
    for (int y = 0; y < 6; ++y) {
        EXPECT_EQ(At(res, ctx, 1, y, 1), 100.0f + 10 * rows[y] + 1) << y;
    }
}

TEST(PadUtilsTest, RefusesWhatItCannotServe) {
    struct Case {
        const char* name;
        bool reflect;
        PadUtils::PadContext ctx;
        const char* message;
    };
    // The pads themselves are valid, so with these the refusal can come from the number of dims
    // alone.
    auto five_dims = MakeContext(3, 2, 2, 0, 0, 1, 1, 1, 1);
    auto batch_pad = MakeContext(3, 2, 2, 0, 0, 0, 0, 0, 0);
    batch_pad.pad_batch_end = 1;
    batch_pad.output_batch = 2;
    // Built without pads and then changed by hand, so that the output width matches the pad: 3 - 1
    // = 2.
    auto negative = MakeContext(3, 3, 3, 0, 0, 0, 0, 0, 0);
    negative.pad_left = -1;
    negative.output_width = 2;
    // Mirroring without the edge reaches at most size - 1 elements, so a width of 3 allows a pad
    // of 2 and already refuses 3.
    const Case cases[] = {
        {"reflect pad equal to the width", true, MakeContext(1, 3, 3, 0, 0, 0, 0, 3, 0), "Arm PadV2 pads are invalid"},
        {"reflect pad beyond the height", true, MakeContext(1, 2, 3, 0, 0, 0, 4, 0, 0), "Arm PadV2 pads are invalid"},
        {"reflect channel pad", true, MakeContext(3, 2, 2, 0, 2, 0, 0, 0, 0), "Arm PadV2 pads are invalid"},
        {"negative const pad", false, negative, "Arm PadV2 pads are invalid"},
        {"negative reflect pad", true, negative, "Arm PadV2 pads are invalid"},
        {"const batch pad", false, batch_pad, "Arm PadV2 pads are invalid"},
    };
    for (const Case& c : cases) {
        std::vector<float> in(256, 1.0f), out(256, -99.0f);
        const krni::DimsVector dims = {1, c.ctx.input_channel, c.ctx.input_height, c.ctx.input_width};
        const krni::Status s = c.reflect ? PadUtils::ReflectPadV2(in.data(), out.data(), dims, dims, c.ctx)
                                         : PadUtils::ConstPadV2(in.data(), out.data(), dims, dims, c.ctx);
        EXPECT_EQ(s.code(), 0x3001) << c.name;
        EXPECT_EQ(s.message(), c.message) << c.name;
        // The pads must be checked before the first write, since even a partly filled buffer fails
        // here.
        EXPECT_EQ(out, std::vector<float>(256, -99.0f)) << c.name << ": nothing is written";
    }
    std::vector<float> in(64), out(64);
    for (bool reflect : {false, true}) {
        const krni::DimsVector dims = {1, 3, 2, 2, 2};
        const krni::Status s = reflect ? PadUtils::ReflectPadV2(in.data(), out.data(), dims, dims, five_dims)
                                       : PadUtils::ConstPadV2(in.data(), out.data(), dims, dims, five_dims);
        EXPECT_EQ(s.code(), 0x3001);
        EXPECT_EQ(s.message(), "Arm PadV2 only support 4 dims");
    }
}

TEST(CpuUtilsTest, FeaturesAndSettings) {
    EXPECT_FALSE(krni::CpuUtils::CpuSupportFp16());
    EXPECT_FALSE(krni::CpuUtils::CpuSupportInt8Dot());
    // Affinity and power-save requests are expected to report failure with 0x6007, not to be
    // silently ignored.
    const krni::Status affinity = krni::CpuUtils::SetCpuAffinity({0, 1});
    EXPECT_EQ(affinity.code(), 0x6007);
    EXPECT_EQ(affinity.message(), "failed to set cpu affinity");
    EXPECT_EQ(krni::CpuUtils::SetCpuPowersave(1).code(), 0x6007);
#if defined(__x86_64__)
    const unsigned int saved = _mm_getcsr();
    krni::CpuUtils::SetCpuDenormal(1);
    // In the SSE control register 0x8000 flushes denormal results to zero and 0x0040 treats
    // denormal inputs as zero; both must be on after a call with 1.
    EXPECT_EQ(_mm_getcsr() & 0x8040u, 0x8040u);
    krni::CpuUtils::SetCpuDenormal(0);
    EXPECT_EQ(_mm_getcsr() & 0x8040u, 0x8000u);
    const unsigned int before = _mm_getcsr();
    // A value that is neither 0 nor 1 must leave the register as it was.
    krni::CpuUtils::SetCpuDenormal(5);
    EXPECT_EQ(_mm_getcsr(), before);
    // The register belongs to the thread and still has 0x8000 set at this point, so without this
    // line later tests in the same process would run with denormal results flushed.
    _mm_setcsr(saved);
#endif
}

}  // namespace
