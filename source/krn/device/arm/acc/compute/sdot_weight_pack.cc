/*
 * Rearranges int8 weights into blocks of output channels, wide blocks first and a narrower size
 * for what remains. The two entry points work out how many blocks there are and where each starts,
 * and the block packers derive a byte's place from the block width, so one loop nest serves both
 * widths.
 */
#include "krn/device/arm/acc/compute/sdot_weight_pack.h"

namespace krni {

namespace {

// One block of `width` channels from `first`: group (col, j) at col*width*4 + j*4.
void PackDepthwiseBlock(const int8_t* src, int8_t* dst, int first, int width, int oc) {
    for (int col = 0; col < 3; ++col) {
        for (int j = 0; j < width; ++j) {
            int8_t* group = dst + col * width * 4 + j * 4;
            const int c = first + j;
            for (int row = 0; row < 3; ++row) {
                // The test comes before the read, so a padding channel never reaches past the oc
                // kernels of src.
                group[row] = c < oc ? src[c * 9 + row * 3 + col] : 0;
            }
            group[3] = 0;
        }
    }
}

// Output channels [first, first + width) of the block, those below oc only.
void PackGemvBlock(const int8_t* src, int8_t* dst, int first, int width, int oc, int ic, int k) {
    const int ic4 = (ic + 3) / 4;
    for (int s = 0; s < k; ++s) {
        for (int q = 0; q < ic4; ++q) {
            for (int j = 0; j < width && first + j < oc; ++j) {
                for (int l = 0; l < 4 && 4 * q + l < ic; ++l) {
                    dst[(s * ic4 + q) * width * 4 + j * 4 + l] = src[((first + j) * ic + 4 * q + l) * k + s];
                }
            }
        }
    }
}

}  // namespace

void PackSDOTDW3X3INT8Weight(const int8_t* src, int8_t* dst, int oc) {
    // A block of 8 is taken once at least five channels remain: oc = 13 gives 16 / 8 = 2 blocks,
    // the second ending in three zero channels, while oc = 12 gives 1 and leaves four channels to
    // the narrow block.
    const int blocks8 = (oc + 3) / 8;
    for (int b = 0; b < blocks8; ++b) {
        PackDepthwiseBlock(src, dst + b * 96, b * 8, 8, oc);
    }
    if (((oc + 3) / 4) % 2 == 1) {
        PackDepthwiseBlock(src, dst + blocks8 * 96, blocks8 * 8, 4, oc);
    }
}

void PackSDOTINT8WeightGemv(const int8_t* src, int8_t* dst, int oc, int ic, int k) {
    const int ic4 = (ic + 3) / 4;
    const long block16 = 64L * ic4 * k;
    const long block4 = 16L * ic4 * k;
    const int full = oc / 16;
    for (int b = 0; b < full; ++b) {
        PackGemvBlock(src, dst + b * block16, b * 16, 16, oc, ic, k);
    }
    int8_t* rest = dst + full * block16;
    // For oc = 21 one block of 16 is full, then first runs over 16 and 20, and the last block
    // holds channel 20 alone.
    for (int first = full * 16; first < (oc + 3) / 4 * 4; first += 4, rest += block4) {
        PackGemvBlock(src, rest, first, 4, oc, ic, k);
    }
}

}  // namespace krni
