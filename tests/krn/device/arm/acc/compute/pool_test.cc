#include "krn/device/arm/acc/compute/pool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "krn/device/arm/acc/compute/compute_int8.h"
#include "krn/device/arm/arm_util.h"
#include "krn/utils/naive_compute/naive_compute.h"
#include "krn/utils/random_data_utils.h"

namespace {

using krni::bfp16_struct;

struct PoolCase {
    int ih, iw, k, s, pad;
};

long OutSize(int in, int k, int s, int pad) {
    return (in + 2 * pad - k) / s + 1;
}

// Centre rectangle: outputs whose window lies inside the input.
void Centre(const PoolCase& c, long ow, long oh, long* l, long* r, long* t, long* b) {
    *l = (c.pad + c.s - 1) / c.s;
    *t = *l;
    *r = *l;
    while (*r < ow && *r * c.s - c.pad + c.k <= c.iw) ++*r;
    *b = *t;
    while (*b < oh && *b * c.s - c.pad + c.k <= c.ih) ++*b;
}

// Block-plane pooling (four channels) against NaivePooling on NCHW, float
// and bfp16, max and average; int8 NHWC4 against the int8 instance.
TEST(ArmPoolTest, MatchesNaivePooling) {
    const PoolCase cases[] = {{4, 4, 3, 2, 1}, {9, 7, 3, 2, 1}, {8, 8, 2, 2, 0}, {7, 10, 3, 1, 1}, {5, 6, 5, 1, 2}};
    for (const auto& c : cases) {
        const long oh = OutSize(c.ih, c.k, c.s, c.pad), ow = OutSize(c.iw, c.k, c.s, c.pad);
        const size_t hw = size_t(c.ih) * c.iw, ohw = size_t(oh) * ow;
        std::vector<float> in(4 * hw);
        krni::InitRandom(in.data(), in.size(), -4.0f, 4.0f);
        std::vector<float> packed(4 * hw), out(4 * ohw), unpacked(4 * ohw), ref(4 * ohw);
        krni::PackC4<float, float>(packed.data(), in.data(), hw, 4);
        long l, r, t, b;
        Centre(c, ow, oh, &l, &r, &t, &b);
        for (int type : {0, 1}) {
            if (type == 0) {
                krni::MaxPooling(packed.data(), c.iw, c.ih, out.data(), ow, oh, c.k, c.k, c.s, c.s, c.pad, c.pad, l, r,
                                 t, b);
            } else {
                krni::AvgPooling(packed.data(), c.iw, c.ih, out.data(), ow, oh, c.k, c.k, c.s, c.s, c.pad, c.pad);
            }
            krni::UnpackC4<float, float>(unpacked.data(), out.data(), ohw, 4);
            krni::NaivePooling<float, float>(in.data(), ref.data(), {1, 4, c.ih, c.iw}, {1, 4, int(oh), int(ow)}, c.s,
                                             c.s, c.k, c.k, c.pad, c.pad, type);
            for (size_t i = 0; i < ref.size(); ++i) EXPECT_NEAR(unpacked[i], ref[i], 1e-5) << c.ih << " " << type;

            std::vector<bfp16_struct> in_b(in.begin(), in.end()), packed_b(4 * hw), out_b(4 * ohw), ref_b(4 * ohw),
                unpacked_b(4 * ohw);
            krni::PackC4<bfp16_struct, bfp16_struct>(packed_b.data(), in_b.data(), hw, 4);
            if (type == 0) {
                krni::MaxPooling(packed_b.data(), c.iw, c.ih, out_b.data(), ow, oh, c.k, c.k, c.s, c.s, c.pad, c.pad, l,
                                 r, t, b);
            } else {
                krni::AvgPooling(packed_b.data(), c.iw, c.ih, out_b.data(), ow, oh, c.k, c.k, c.s, c.s, c.pad, c.pad);
            }
            krni::UnpackC4<bfp16_struct, bfp16_struct>(unpacked_b.data(), out_b.data(), ohw, 4);
            krni::NaivePooling<bfp16_struct, float>(in_b.data(), ref_b.data(), {1, 4, c.ih, c.iw},
                                                    {1, 4, int(oh), int(ow)}, c.s, c.s, c.k, c.k, c.pad, c.pad, type);
            for (size_t i = 0; i < ref_b.size(); ++i) {
                if (type == 0) {
                    EXPECT_EQ(unpacked_b[i].w, ref_b[i].w);
                } else {
                    EXPECT_NEAR(float(unpacked_b[i]), float(ref_b[i]), 0.02);
                }
            }

            // Int8 on NHWC4 pixels of 8 bytes.
            std::vector<int8_t> i8(8 * hw), q(8 * hw), qo(8 * ohw), qref(8 * ohw), qu(8 * ohw);
            krni::InitRandom(i8.data(), i8.size(), int8_t(-128), int8_t(127));
            krni::PackNHWC4(q.data(), i8.data(), hw, 8);
            if (type == 0) {
                krni::MaxPoolingINT8(q.data(), c.iw, c.ih, qo.data(), ow, oh, 8, c.k, c.k, c.s, c.s, c.pad, c.pad);
            } else {
                krni::AvgPoolingINT8(q.data(), c.iw, c.ih, qo.data(), ow, oh, 8, c.k, c.k, c.s, c.s, c.pad, c.pad);
            }
            krni::UnpackNHWC4(qu.data(), qo.data(), ohw, 8);
            krni::NaivePooling<int8_t, int>(i8.data(), qref.data(), {1, 8, c.ih, c.iw}, {1, 8, int(oh), int(ow)}, c.s,
                                            c.s, c.k, c.k, c.pad, c.pad, type);
            EXPECT_EQ(qu, qref) << c.ih << " " << type;
        }
    }
}

TEST(ArmPoolTest, CornersCentresAndEmptyWindows) {
    // 3x3/2 pad 1 on 4x4: output (0, 0) is the max of rows 0-1, columns 0-1.
    std::vector<float> plane(16 * 4);
    for (int i = 0; i < 16; ++i)
        for (int l = 0; l < 4; ++l) plane[i * 4 + l] = float((i * 7) % 16) + l;
    std::vector<float> out(4 * 4);
    krni::MaxPooling(plane.data(), 4, 4, out.data(), 2, 2, 3, 3, 2, 2, 1, 1, 1, 2, 1, 2);
    EXPECT_EQ(out[0], std::max(std::max(plane[0], plane[4]), std::max(plane[16], plane[20])));

    // The 3x3/2 centre kernel equals the general centre loop (a 3x3/2 kernel
    // takes it, so compare against 3x3/2 windows through the corner routine).
    std::vector<float> big(11 * 11 * 4);
    krni::InitRandom(big.data(), big.size(), -1.0f, 1.0f);
    std::vector<float> centre(6 * 6 * 4), general(6 * 6 * 4);
    krni::MaxPoolingCenter3x3s2(big.data(), 11, 11, centre.data(), 6, 6, 1, 1, 1, 5, 1, 5);
    krni::MaxPoolingCorner(big.data(), 11, 11, general.data(), 6, 3, 3, 2, 2, 1, 1, 1, 5, 1, 5);
    EXPECT_EQ(centre, general);

    // A window wholly in the padding gives 0, as on every device.
    std::vector<float> tiny(4, -1.0f), far(4 * 4, 5.0f);
    krni::MaxPoolingCorner(tiny.data(), 1, 1, far.data(), 2, 1, 1, 1, 1, 0, 0, 1, 2, 0, 1);
    EXPECT_EQ(far[4], 0.0f);
    std::vector<bfp16_struct> tiny_b(4, bfp16_struct(-1.0f)), far_b(4 * 4, bfp16_struct(5.0f));
    krni::MaxPoolingCorner(tiny_b.data(), 1, 1, far_b.data(), 2, 1, 1, 1, 1, 0, 0, 1, 2, 0, 1);
    EXPECT_EQ(far_b[4].w, 0);

    // A NaN anywhere in a window makes its maximum NaN, in the centre and at
    // the corners, whichever lane order the comparison sees.
    std::vector<float> nan_plane(5 * 5 * 4, -2.0f);
    nan_plane[(2 * 5 + 2) * 4 + 1] = NAN;  // centre pixel, lane 1
    nan_plane[0 * 4 + 2] = NAN;            // corner pixel, lane 2
    std::vector<float> pooled(3 * 3 * 4);
    krni::MaxPooling(nan_plane.data(), 5, 5, pooled.data(), 3, 3, 3, 3, 2, 2, 1, 1, 1, 2, 1, 2);
    EXPECT_TRUE(std::isnan(pooled[(1 * 3 + 1) * 4 + 1]));
    EXPECT_TRUE(std::isnan(pooled[0 * 4 + 2]));
    EXPECT_EQ(pooled[0 * 4 + 0], -2.0f);
    EXPECT_EQ(pooled[(2 * 3 + 2) * 4 + 1], -2.0f);

    // Average of 3x3 ones, k3 s1 p1: 1 everywhere; a padded-only window gives 0.
    std::vector<float> ones(9 * 4, 1.0f), avg(9 * 4);
    krni::AvgPooling(ones.data(), 3, 3, avg.data(), 3, 3, 3, 3, 1, 1, 1, 1);
    for (float v : avg) EXPECT_EQ(v, 1.0f);
    krni::AvgPooling(tiny.data(), 1, 1, far.data(), 2, 1, 1, 1, 1, 1, 0, 0);
    EXPECT_EQ(far[4], 0.0f);
}

TEST(ArmPoolTest, Int8EdgeCases) {
    std::vector<int8_t> low(4 * 4, -128), out(4);
    krni::MaxPoolingINT8(low.data(), 2, 2, out.data(), 1, 1, 4, 2, 2, 1, 1, 0, 0);
    for (int8_t v : out) EXPECT_EQ(v, -127);
    // Output 1 of a 1x1 plane with pad 0 and stride 1 lies wholly outside: 0.
    std::vector<int8_t> two(2 * 4, 9);
    krni::MaxPoolingINT8(low.data(), 1, 1, two.data(), 2, 1, 4, 1, 1, 1, 1, 0, 0);
    EXPECT_EQ(two[0], -127);
    EXPECT_EQ(two[4], 0);

    // Corner window with pad 1 over (-3, -3, -3, -2): -11 / 4 = -2.
    std::vector<int8_t> corner = {-3, -3, -3, -3, -3, -3, -3, -3, -3, -3, -3, -3, -2, -2, -2, -2};
    krni::AvgPoolingINT8(corner.data(), 2, 2, out.data(), 1, 1, 4, 3, 3, 1, 1, 1, 1);
    for (int8_t v : out) EXPECT_EQ(v, -2);

    // A 17x17 window of 127 sums past 16 bits and still averages to 127.
    std::vector<int8_t> full(17 * 17 * 4, 127);
    krni::AvgPoolingINT8(full.data(), 17, 17, out.data(), 1, 1, 4, 17, 17, 1, 1, 0, 0);
    for (int8_t v : out) EXPECT_EQ(v, 127);
}

}  // namespace
