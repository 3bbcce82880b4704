/*
 * Checks the byte layouts that two int8 weight packers produce, by recomputing where each source
 * weight should land. Source weights are non-zero and the destinations are prefilled with 99, so a
 * moved weight, a written zero and an untouched byte can be told apart. The two packers treat
 * padding differently: the depthwise one writes zeros for it, while the Gemv one leaves those
 * bytes as they were.
 */
#include "krn/device/arm/acc/compute/sdot_weight_pack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace krni {
namespace {

// Weight (c, row, col) = 1 + c*9 + row*3 + col, never 0.
std::vector<int8_t> DepthwiseWeights(int oc) {
    std::vector<int8_t> w(oc * 9);
    for (int i = 0; i < oc * 9; ++i) {
        // The modulo keeps the values within 1 to 120, so they fit int8 and cannot be mistaken for
        // zero padding.
        w[i] = static_cast<int8_t>(1 + i % 120);
    }
    return w;
}

TEST(SdotPackTest, DepthwiseBlocksOfEightThenFour) {
    struct Case {
        int oc;
        size_t bytes;
        int four_block_at;  // -1 without one
    };
    // A channel takes 12 bytes. A remainder of one to four channels gets a block of four, so 9
    // channels need 96 + 48 = 144 bytes, while 5 channels fill a block of eight with 96.
    for (const Case& c : {Case{4, 48, 0}, Case{5, 96, -1}, Case{9, 144, 96}, Case{16, 192, -1}}) {
        const std::vector<int8_t> src = DepthwiseWeights(c.oc);
        std::vector<int8_t> dst(c.bytes + 16, 99);
        PackSDOTDW3X3INT8Weight(src.data(), dst.data(), c.oc);
        // Nothing past the layout is written.
        for (size_t i = c.bytes; i < dst.size(); ++i) {
            ASSERT_EQ(dst[i], 99) << c.oc;
        }
        for (int ch = 0; ch < (c.oc + 3) / 4 * 4; ++ch) {
            // Dividing by 12 turns the byte offset into a channel: 96 / 12 = 8 is the first
            // channel in the block of four.
            const bool in_four = c.four_block_at >= 0 && ch >= c.four_block_at / 12;
            const int width = in_four ? 4 : 8;
            const int base = in_four ? c.four_block_at : (ch / 8) * 96;
            const int j = in_four ? ch - c.four_block_at / 12 : ch % 8;
            for (int col = 0; col < 3; ++col) {
                // Columns are outermost, then channels, then the three rows and a zero byte. For
                // oc 9, channel 8 and column 1 this is 96 + 16 + 0 = 112.
                const int8_t* group = &dst[base + col * width * 4 + j * 4];
                for (int row = 0; row < 3; ++row) {
                    ASSERT_EQ(group[row], ch < c.oc ? src[ch * 9 + row * 3 + col] : 0) << c.oc << " " << ch;
                }
                ASSERT_EQ(group[3], 0);
            }
        }
    }
}

TEST(SdotPackTest, GemvWritesOnlyRealChannels) {
    // 20 outputs split into 16 + 4, and 6 inputs into two groups of four, giving 16 * 8 = 128
    // bytes and then 4 * 8 = 32.
    const int oc = 20, ic = 6, k = 1;
    std::vector<int8_t> src(oc * ic * k);
    for (size_t i = 0; i < src.size(); ++i) {
        src[i] = static_cast<int8_t>(1 + i % 100);
    }
    std::vector<int8_t> dst(128 + 32 + 8, 99);
    PackSDOTINT8WeightGemv(src.data(), dst.data(), oc, ic, k);
    for (int q = 0; q < 2; ++q) {
        for (int j = 0; j < 16; ++j) {
            for (int l = 0; l < 4; ++l) {
                const int8_t v = dst[q * 64 + j * 4 + l];
                // Input channels 6 and 7 do not exist, so their bytes must still hold 99.
                ASSERT_EQ(v, 4 * q + l < ic ? src[j * ic + 4 * q + l] : 99) << q << " " << j << " " << l;
            }
        }
    }
    for (int q = 0; q < 2; ++q) {
        for (int j = 0; j < 4; ++j) {
            for (int l = 0; l < 4; ++l) {
                const int8_t v = dst[128 + q * 16 + j * 4 + l];
                ASSERT_EQ(v, 4 * q + l < ic ? src[(16 + j) * ic + 4 * q + l] : 99);
            }
        }
    }
    EXPECT_EQ(dst[160], 99);

    // Three output channels: channel 3 of the block is left as it was.
    std::vector<int8_t> three(3 * 4 * 2), out(16 * 2, 99);
    for (size_t i = 0; i < three.size(); ++i) {
        three[i] = static_cast<int8_t>(i + 1);
    }
    PackSDOTINT8WeightGemv(three.data(), out.data(), 3, 4, 2);
    for (int s = 0; s < 2; ++s) {
        for (int j = 0; j < 4; ++j) {
            for (int l = 0; l < 4; ++l) {
                // The source has k innermost and the packed form has it outermost: j 1, l 2, s 1
                // moves from index 13 to 16 + 4 + 2 = 22.
                ASSERT_EQ(out[s * 16 + j * 4 + l], j < 3 ? three[(j * 4 + l) * 2 + s] : 99);
            }
        }
    }
}

}  // namespace
}  // namespace krni
