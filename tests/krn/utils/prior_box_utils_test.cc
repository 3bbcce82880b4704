#include "krn/utils/prior_box_utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "krn/utils/wrapped_blob.h"

namespace krni {
namespace {

// Runs the generator for a layer x layer_w feature map and an image of
// img_h x img_w given by the second input; the output holds priors per position.
std::vector<float> Generate(PriorBoxLayerParam& param, int layer_h, int layer_w, int img_h, int img_w, int priors) {
    auto feature = WrapBlob(nullptr, {1, 8, layer_h, layer_w});
    auto image = WrapBlob(nullptr, {1, 3, img_h, img_w});
    auto output = WrapBlob(nullptr, {1, 2, layer_h * layer_w * priors * 4});
    return GeneratePriorBox({feature.get(), image.get()}, {output.get()}, &param);
}

// The buffer variant over the same sizes, with steps derived as the generator
// does, and a guard value after the variance plane.
std::vector<float> Naive(PriorBoxLayerParam& param, int layer_h, int layer_w, int img_h, int img_w, int priors) {
    const int plane = layer_h * layer_w * priors * 4;
    std::vector<float> out(2 * plane + 1, -7.0f);
    NaivePriorbox(&param, plane, 1, out.data(), layer_h, layer_w, img_h, img_w,
                  static_cast<float>(img_h) / static_cast<float>(layer_h),
                  static_cast<float>(img_w) / static_cast<float>(layer_w));
    EXPECT_EQ(out.back(), -7.0f) << "written past the variance plane";
    out.pop_back();
    return out;
}

// The buffer variant forms corners in double, the generator in float.
void ExpectSameBoxes(const std::vector<float>& naive, const std::vector<float>& generated) {
    ASSERT_EQ(naive.size(), generated.size());
    for (size_t i = 0; i < naive.size(); ++i) {
        EXPECT_NEAR(naive[i], generated[i], 1e-6f) << i;
    }
}

TEST(PriorBoxUtilsTest, MinMaxAndRatioBoxesInOrder) {
    PriorBoxLayerParam param;
    param.min_sizes = {30.7f};  // acts as 30
    param.max_sizes = {60.0f};
    param.aspect_ratios = {1.0f, 2.0f, 0.5f};
    param.variances = {0.1f};
    const std::vector<float> boxes = Generate(param, 1, 1, 300, 300, 4);
    ASSERT_EQ(boxes.size(), 32u);

    const float big = std::sqrt(1800.0f) * 0.5f;
    const float r2 = std::sqrt(2.0f), r05 = std::sqrt(0.5f);
    const float halves[4][2] = {
        {15.0f, 15.0f}, {big, big}, {(r2 * 30) * 0.5f, (30 / r2) * 0.5f}, {(r05 * 30) * 0.5f, (30 / r05) * 0.5f}};
    const std::vector<float> naive = Naive(param, 1, 1, 300, 300, 4);
    for (int b = 0; b < 4; ++b) {
        const float hw = halves[b][0], hh = halves[b][1];
        const float expected[4] = {(150 - hw) / 300, (150 - hh) / 300, (150 + hw) / 300, (150 + hh) / 300};
        for (int j = 0; j < 4; ++j) {
            EXPECT_FLOAT_EQ(boxes[b * 4 + j], expected[j]) << b << "," << j;
            EXPECT_NEAR(naive[b * 4 + j], expected[j], 1e-6f) << b << "," << j;
        }
    }
    EXPECT_EQ(std::vector<float>(boxes.begin() + 16, boxes.end()), std::vector<float>(16, 0.1f));
    EXPECT_EQ(std::vector<float>(naive.begin() + 16, naive.end()), std::vector<float>(16, 0.1f));
}

TEST(PriorBoxUtilsTest, OneMissingStepDerivesBoth) {
    PriorBoxLayerParam param;
    param.min_sizes = {10.0f};
    param.variances = {0.1f, 0.1f, 0.2f, 0.2f};
    param.img_w = 80;
    param.img_h = 40;
    param.step_w = 8.0f;
    param.step_h = 0.0f;
    auto feature = WrapBlob(nullptr, {1, 8, 2, 4});
    auto output = WrapBlob(nullptr, {1, 2, 32});
    const std::vector<float> out = GeneratePriorBox({feature.get()}, {output.get()}, &param);
    ASSERT_EQ(out.size(), 64u);
    // Last position (row 1, column 3): centre (70, 30) with steps of 20 and 20.
    EXPECT_FLOAT_EQ(out[28], 65.0f / 80);
    EXPECT_FLOAT_EQ(out[29], 25.0f / 40);
    EXPECT_FLOAT_EQ(out[30], 75.0f / 80);
    EXPECT_FLOAT_EQ(out[31], 35.0f / 40);
    for (int i = 32; i < 64; i += 4) {
        EXPECT_EQ(std::vector<float>(out.begin() + i, out.begin() + i + 4),
                  (std::vector<float>{0.1f, 0.1f, 0.2f, 0.2f}));
    }
}

TEST(PriorBoxUtilsTest, ClipKeepsBoxesInsideTheImage) {
    for (bool clip : {false, true}) {
        PriorBoxLayerParam param;
        param.min_sizes = {30.0f};
        param.variances = {0.0f};
        param.clip = clip;
        const std::vector<float> out = Generate(param, 1, 1, 20, 20, 1);
        const std::vector<float> expected =
            clip ? std::vector<float>{0, 0, 1, 1} : std::vector<float>{-0.25f, -0.25f, 1.25f, 1.25f};
        EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 4), expected) << clip;
        const std::vector<float> naive = Naive(param, 1, 1, 20, 20, 1);
        ExpectSameBoxes(naive, out);
    }
}

TEST(PriorBoxUtilsTest, Ssd300HasItsPublishedBoxCount) {
    const int maps[] = {38, 19, 10, 5, 3, 1};
    const int priors[] = {4, 6, 6, 6, 4, 4};
    const float steps[] = {8, 16, 32, 64, 100, 300};
    const float min_sizes[] = {30, 60, 111, 162, 213, 264};
    const float max_sizes[] = {60, 111, 162, 213, 264, 315};
    int total = 0;
    for (int l = 0; l < 6; ++l) {
        PriorBoxLayerParam param;
        param.min_sizes = {min_sizes[l]};
        param.max_sizes = {max_sizes[l]};
        param.aspect_ratios =
            priors[l] == 4 ? std::vector<float>{1, 2, 0.5f} : std::vector<float>{1, 2, 0.5f, 3, 1 / 3.0f};
        param.variances = {0.1f, 0.1f, 0.2f, 0.2f};
        param.img_w = param.img_h = 300;
        param.step_w = param.step_h = steps[l];
        const std::vector<float> out = Generate(param, maps[l], maps[l], 300, 300, priors[l]);
        const int boxes = maps[l] * maps[l] * priors[l];
        total += boxes;
        // The last box of the map is written: the centre of the last cell,
        // a ratio box narrower than tall.
        const float* last = out.data() + (boxes - 1) * 4;
        EXPECT_NEAR((last[0] + last[2]) / 2, (maps[l] - 0.5f) * steps[l] / 300, 1e-5f) << l;
        EXPECT_LT(last[2] - last[0], last[3] - last[1]) << l;
    }
    EXPECT_EQ(total, 8732);
}

TEST(PriorBoxUtilsTest, RecordsMakingMoreBoxesThanTheOutputHoldsStayInside) {
    // A ratio list without 1 makes three boxes per position; the output has
    // room for one. The variance plane still holds the variance only.
    PriorBoxLayerParam param;
    param.min_sizes = {30.0f};
    param.aspect_ratios = {2.0f, 3.0f};
    param.variances = {0.1f};
    const std::vector<float> out = Generate(param, 2, 2, 60, 60, 1);
    ASSERT_EQ(out.size(), 32u);
    EXPECT_EQ(std::vector<float>(out.begin() + 16, out.end()), std::vector<float>(16, 0.1f));
    ExpectSameBoxes(Naive(param, 2, 2, 60, 60, 1), out);

    // Two min sizes, one max size: the max size pairs with the first only.
    PriorBoxLayerParam paired;
    paired.min_sizes = {30.0f, 60.0f};
    paired.max_sizes = {60.0f};
    paired.variances = {0.1f};
    const std::vector<float> three = Generate(paired, 1, 1, 300, 300, 3);
    EXPECT_FLOAT_EQ(three[8], (150 - 30.0f) / 300);
    EXPECT_FLOAT_EQ(three[11], (150 + 30.0f) / 300);
    ExpectSameBoxes(Naive(paired, 1, 1, 300, 300, 3), three);
}

}  // namespace
}  // namespace krni
