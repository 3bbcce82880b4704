/*
 * Checks the helpers that size Metal compute grids and pack model weights into half-float buffers,
 * against numbers worked out by hand. Weights start as a list of floats, become a raw buffer, go
 * through an allocator and come back as 16-bit words, so positions, padding and rounding are
 * compared as exact bit patterns. Bad input is listed in tables whose rows expect a null buffer, a
 * model error and a fixed message.
 */
#include "krn/device/metal/metal_layer_acc_utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/metal/mtl_buffer.h"

namespace krni {
namespace {

void ExpectMetalUtilsSize(const MTLSize& size, NSUInteger w, NSUInteger h, NSUInteger d, const std::string& what) {
    EXPECT_EQ(size.width, w) << what;
    EXPECT_EQ(size.height, h) << what;
    EXPECT_EQ(size.depth, d) << what;
}

// The buffer's contents as 16-bit words.
std::vector<uint16_t> MetalHalfWords(const std::shared_ptr<MTLBuffer>& buffer) {
    // A null buffer reads as no words, so a failed allocation shows up as a mismatch in the
    // comparisons rather than a null dereference here.
    std::vector<uint16_t> words(buffer ? buffer->length() / 2 : 0);
    if (!words.empty()) {
        std::memcpy(words.data(), buffer->contents(), words.size() * 2);
    }
    return words;
}

RawBuffer MetalUtilsFloats(const std::vector<float>& values, DimsVector dims = {}) {
    RawBuffer buffer(static_cast<int>(values.size() * sizeof(float)), dims);
    std::memcpy(buffer.data<char>(), values.data(), values.size() * sizeof(float));
    return buffer;
}

// Element i holds i + 1, so a value names its source index and no real weight can be mistaken for
// zero padding.
std::vector<float> MetalCounting(size_t count) {
    std::vector<float> values(count);
    for (size_t i = 0; i < count; ++i) {
        values[i] = 1.0f + static_cast<float>(i);
    }
    return values;
}

TEST(MetalAccHelpersTest, RecordsAndGrids) {
    // Five channels round up to 2 slices of four. Combined, the width is 7 * 9 = 63 and the slices
    // become the height; separate, 9 and 7 stay apart and the slices move to the depth.
    ExpectMetalUtilsSize(GetDefaultThreadSize({1, 5, 7, 9}, true), 63, 2, 1, "combined");
    ExpectMetalUtilsSize(GetDefaultThreadSize({1, 5, 7, 9}, false), 9, 7, 2, "separate");
    ExpectMetalUtilsSize(GetDefaultThreadSizeFusedLast({1, 5, 7, 9}, false), 9, 7, 2, "fused last");
    // Every trailing dim enters the grid's width, while the record's width is dim 3 alone.
    ExpectMetalUtilsSize(GetDefaultThreadSize({2, 3, 4, 5, 6}, true), 120, 1, 2, "five dims");
    const MetalDefaultParams params = GetDefaultMetalParams({2, 3, 4, 5, 6}, {2, 3, 4, 5, 6});
    EXPECT_EQ(params.output_width, 5);
    EXPECT_EQ(params.output_height, 4);
    EXPECT_EQ(params.output_size, 20);
    EXPECT_EQ(params.output_slice, 1);
    EXPECT_EQ(params.share_channel, 0);
    EXPECT_EQ(params.batch, 2);

    MTLSize size;
    // Six channels make 2 slices. Splitting at axis 1 folds 4 * 5 = 20 into the width; reducing
    // that axis leaves 1 slice; splitting at axis 2 keeps 4 as the height and moves the slices to
    // the depth.
    GetSingleAxisSplitSize({1, 6, 4, 5}, 1, size, false);
    ExpectMetalUtilsSize(size, 20, 2, 1, "axis 1");
    GetSingleAxisSplitSize({1, 6, 4, 5}, 1, size, true);
    ExpectMetalUtilsSize(size, 20, 1, 1, "axis 1 reduced");
    GetSingleAxisSplitSize({1, 6, 4, 5}, 2, size, false);
    ExpectMetalUtilsSize(size, 5, 4, 2, "axis 2");

    // Fewer than two dims read the missing ones as 1.
    const MetalDefaultParams short_params = GetDefaultMetalParams({3}, {});
    EXPECT_EQ(short_params.input_slice, 1);
    EXPECT_EQ(short_params.input_size, 1);
    EXPECT_EQ(short_params.batch, 1);
    ExpectMetalUtilsSize(GetDefaultThreadSize({3}, true), 1, 1, 3, "one dim");
    GetSingleAxisSplitSize({}, 1, size, false);
    ExpectMetalUtilsSize(size, 1, 1, 1, "no dims");
}

TEST(MetalAccHelpersTest, OneDimensionalUploadsPadToQuadsOfAtLeastEight) {
    Status status;
    std::shared_ptr<MTLBuffer> buffer =
        AllocateMetalBufferFormRawBuffer1D(MetalUtilsFloats({1, 2, 3, 4, 5}), 5, status);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->resourceOptions(), MTLResourceCPUCacheModeWriteCombined);
    EXPECT_EQ(MetalHalfWords(buffer), (std::vector<uint16_t>{0x3C00, 0x4000, 0x4200, 0x4400, 0x4500, 0, 0, 0}));
    EXPECT_EQ(MetalHalfWords(AllocateMetalBufferFormRawBuffer1D(MetalUtilsFloats(MetalCounting(9)), 9, status)).size(),
              12u);
    // Rounding to nearest: the largest half, the smallest subnormal.
    buffer = AllocateMetalBufferFormRawBuffer1D(MetalUtilsFloats({65504.0f, std::ldexp(1.0f, -24)}), 2, status);
    EXPECT_EQ(MetalHalfWords(buffer)[0], 0x7BFF);
    EXPECT_EQ(MetalHalfWords(buffer)[1], 0x0001);
    // Half sources are copied.
    RawBuffer halves(4);
    halves.SetDataType(DATA_TYPE_HALF);
    const uint16_t bits[] = {0x3C00, 0xC000};
    std::memcpy(halves.data<char>(), bits, sizeof(bits));
    EXPECT_EQ(MetalHalfWords(AllocateMetalBufferFormRawBuffer1D(halves, 2, status)),
              (std::vector<uint16_t>{0x3C00, 0xC000, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(status, KRN_OK);

    struct Refusal {
        RawBuffer buffer;
        int count;
        const char* message;
    };
    RawBuffer bytes(8);
    bytes.SetDataType(DATA_TYPE_INT8);
    // Thirteen floats are 52 bytes, matching neither the 9 asked for (36) nor the padded 12 (48).
    // The int8 buffer holds 8 bytes for 8 values, so its type is the reason for refusal.
    const Refusal refusals[] = {
        {MetalUtilsFloats(MetalCounting(13)), 9, "Error: Invalid model, buffer has wrong byte size"},
        {RawBuffer(), 4, "Error: Invalid model, buffer data is nil"},
        {bytes, 8, "bias_handle DataType is not supported"},
    };
    for (const Refusal& r : refusals) {
        Status refused;
        // The capture keeps the expected error output out of the test log; it must be closed
        // before the next row, since gtest allows one at a time.
        testing::internal::CaptureStderr();
        EXPECT_EQ(AllocateMetalBufferFormRawBuffer1D(r.buffer, r.count, refused), nullptr) << r.message;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(refused, KRNERR_MODEL_ERR) << r.message;
        EXPECT_EQ(refused.message(), r.message);
    }
}

TEST(MetalAccHelpersTest, PackersPlaceEveryWeightAndZeroThePadding) {
    Status status;
    // GOIHW4 of [6, 2, 1, 1]: output channel 5, input channel 1 at 13; 6 and 7 are padding.
    std::vector<uint16_t> packed = MetalHalfWords(
        AllocatePackedGOIHW4MetalBufferFormRawBuffer(MetalUtilsFloats(MetalCounting(12)), {6, 2, 1, 1}, 1, status));
    ASSERT_EQ(packed.size(), 16u);
    // The second quad of outputs starts at 2 * 4 = 8; input channel 1 adds 4 and lane 5 % 4 adds
    // 1, giving 13. The source index is 5 * 2 + 1 = 11, hence 12.0.
    EXPECT_EQ(packed[13], 0x4A00);  // 12.0: o = 5, i = 1
    for (int i : {10, 11, 14, 15}) {
        EXPECT_EQ(packed[i], 0) << i;
    }
    // The transposed source [g][i][o][k] packs to the same layout.
    std::vector<float> transposed(12);
    for (int o = 0; o < 6; ++o) {
        for (int i = 0; i < 2; ++i) {
            // Writes at [i][o] the number that counting order puts at [o][i], so both layouts must
            // pack to identical words. For o = 5, i = 0 that is 11, which moves from index 10 to
            // index 5.
            transposed[i * 6 + o] = static_cast<float>(o * 2 + i + 1);
        }
    }
    EXPECT_EQ(MetalHalfWords(AllocatePackedGOIHW4MetalBufferFormRawBuffer(MetalUtilsFloats(transposed), {6, 2, 1, 1}, 1,
                                                                          status, true)),
              packed);

    // GOIHW16 of [8, 8, 3, 3]: (o 5, i 6, k 4) at 502.
    std::vector<float> weights(8 * 8 * 9);
    // One non-zero weight among zeros. Its block is number 3, counted from 0, and its kernel
    // position 4, so its 4 by 4 tile is 3 * 9 + 4 = 31, starting at 496; output lane 1 times 4
    // plus input lane 2 makes 502.
    weights[(5 * 8 + 6) * 9 + 4] = 3.0f;
    packed = MetalHalfWords(
        AllocatePackedGOIHW16MetalBufferFormRawBuffer(MetalUtilsFloats(weights), {8, 8, 3, 3}, 1, status));
    ASSERT_EQ(packed.size(), 2u * 2 * 9 * 16);
    EXPECT_EQ(packed[502], 0x4200);

    // NC4HW4 of [1, 5, 2, 3]: (c 4, h 1, w 2) at 44 of 48.
    packed = MetalHalfWords(
        AllocatePackedNC4HW4MetalBufferFormRawBuffer(MetalUtilsFloats(MetalCounting(30)), {1, 5, 2, 3}, status));
    ASSERT_EQ(packed.size(), 48u);
    // Slice 1 skips 2 * 3 = 6 pixels, then row 1 and column 2 add 5, so pixel 11 starts at 44.
    // Lane 1 of it would be channel 5, which is padding.
    EXPECT_EQ(packed[44], 0x4F80);  // 30.0, the last value
    EXPECT_EQ(packed[45], 0);
    EXPECT_EQ(status, KRN_OK);
    // A batch of its own (a constant operand's): of [2, 5, 1, 1], (n 1, c 4) at 12 of 16.
    packed = MetalHalfWords(
        AllocatePackedNC4HW4MetalBufferFormRawBuffer(MetalUtilsFloats(MetalCounting(10)), {2, 5, 1, 1}, status));
    ASSERT_EQ(packed.size(), 16u);
    // Each batch is padded by itself: 5 channels take 2 slices, or 8 words, so n 1 starts at 8 and
    // its channel 4 is at 12.
    EXPECT_EQ(packed[4], 0x4500);   // 5.0: n 0, c 4
    EXPECT_EQ(packed[12], 0x4900);  // 10.0: n 1, c 4
    EXPECT_EQ(packed[15], 0);

    struct Refusal {
        const char* what;
        std::function<std::shared_ptr<MTLBuffer>(Status&)> pack;
        const char* message;
    };
    // 64 bytes would hold either shape below even as floats (16 and 32 bytes), so a lack of data
    // cannot be what is refused.
    RawBuffer bytes(64);
    bytes.SetDataType(DATA_TYPE_INT8);
    const Refusal refusals[] = {
        {"int8",
         [&](Status& s) {
             return AllocatePackedGOIHW4MetalBufferFormRawBuffer(bytes, {2, 2, 1, 1}, 1, s);
         },
         "conv_res DataType is not supported"},
        {"int8 nc4hw4",
         [&](Status& s) {
             return AllocatePackedNC4HW4MetalBufferFormRawBuffer(bytes, {1, 2, 2, 2}, s);
         },
         "conv_res DataType is not supported"},
        {"three dims",
         [](Status& s) {
             return AllocatePackedGOIHW4MetalBufferFormRawBuffer(MetalUtilsFloats(MetalCounting(4)), {2, 2, 1}, 1, s);
         },
         "Error: Invalid model, buffer has wrong byte size"},
        {"short",
         [](Status& s) {
             return AllocatePackedGOIHW16MetalBufferFormRawBuffer(MetalUtilsFloats(MetalCounting(7)), {2, 2, 2, 1}, 1,
                                                                  s);
         },
         "Error: Invalid model, buffer has wrong byte size"},
        {"group 0",
         [](Status& s) {
             // Data and dims agree here, so the group count of 0 is what is refused.
             return AllocatePackedGOIHW4MetalBufferFormRawBuffer(MetalUtilsFloats(MetalCounting(4)), {2, 2, 1, 1}, 0,
                                                                 s);
         },
         "Error: Invalid model, buffer has wrong byte size"},
        {"short nc4hw4",
         [](Status& s) {
             return AllocatePackedNC4HW4MetalBufferFormRawBuffer(MetalUtilsFloats(MetalCounting(5)), {1, 2, 3}, s);
         },
         "Error: Invalid model, buffer has wrong byte size"},
    };
    for (const Refusal& r : refusals) {
        Status refused;
        testing::internal::CaptureStderr();
        EXPECT_EQ(r.pack(refused), nullptr) << r.what;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(refused, KRNERR_MODEL_ERR) << r.what;
        EXPECT_EQ(refused.message(), r.message) << r.what;
    }
}

}  // namespace
}  // namespace krni
