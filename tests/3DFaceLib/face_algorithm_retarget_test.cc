/*
 * Checks the conversions between the 46 V3 components and the 52 named slots against values worked
 * out by hand. No model is loaded: a test sets expression_level and expression_weights and calls
 * the methods directly. Going forward, getRetargetedExpressionWeights_V3 reshapes the stored
 * weights by level and remapAppleExpressionWeights_V3 spreads them over the slots; the inverse
 * takes slots back to components and reshapes them too. The mouth, blink and kiss rules are tested
 * on their own.
 */
#include <gtest/gtest.h>

#include <vector>

#include "3DFaceLib/FaceAlgorithm.h"

namespace {

// Raw V3 weights: zero except one component.
std::vector<float> RetargetRawWeights(int component = -1, float value = 0.f) {
    std::vector<float> w(46, 0.f);
    // The default of -1 leaves all 46 at zero, the neutral face.
    if (component >= 0) w[size_t(component)] = value;
    return w;
}

TEST(FaceAlgorithmRetargetTest, NeutralWeightsLeaveOnlyTheBrowDownBias) {
    FaceAlgorithm f;
    for (int level : {0, 1}) {
        f.expression_level = level;
        f.expression_weights = RetargetRawWeights();
        const std::vector<float> r = f.getRetargetedExpressionWeights_V3();
        ASSERT_EQ(r.size(), 46u);
        for (int i = 0; i < 46; ++i) EXPECT_FLOAT_EQ(r[size_t(i)], i == 14 || i == 15 ? -0.1f : 0.f) << i;
        const float pose[6] = {0, 0, 0, 0, 0, 500};
        const std::vector<float> out = f.remapAppleExpressionWeights_V3(r, pose);
        ASSERT_EQ(out.size(), 52u);
        // The bias on components 14 and 15 must arrive at slots 40 and 8, and nowhere else.
        for (int s = 0; s < 52; ++s) EXPECT_FLOAT_EQ(out[size_t(s)], s == 8 || s == 40 ? -0.1f : 0.f) << s;
    }
}

TEST(FaceAlgorithmRetargetTest, LevelsReshapeTheRawWeights) {
    struct Row {
        // component is the index that is set and read the one that is checked; they differ where a
        // negative value moves to another component.
        int level, component;
        float raw;
        int read;
        float expected;
    };
    // At level 1 a negative 20 comes out as a positive 22, and likewise 23 as 24, 27 as 25 and 28
    // as 26. Level 1 also stretches: 0.35 on component 38 becomes 0.5 and 0.9 stops at 1. At level
    // 2, components 21 and 27 are held within -1 to 1, while 42 is zeroed at both levels.
    const Row rows[] = {
        {1, 20, -0.4f, 20, 0.f},    {1, 20, -0.4f, 22, 0.4f},  // jaw side moves right
        {1, 21, 0.85f, 21, 1.f},    {1, 21, 0.05f, 21, 0.f},   {1, 21, -0.2f, 21, -0.2f},
        {1, 23, -0.3f, 24, 0.3f},   {1, 27, -0.5f, 25, 0.5f},  {1, 28, -0.5f, 26, 0.5f},
        {1, 38, 0.35f, 38, 0.5f},   {1, 38, 0.9f, 38, 1.f},    {1, 0, 0.4f, 0, 0.5f},
        {1, 1, 0.05f, 1, 0.f},      {1, 42, 0.7f, 42, 0.f},    {2, 16, 0.8f, 16, 0.6f},
        {2, 14, 1.2f, 14, 0.9f},    {2, 27, 1.5f, 27, 1.f},    {2, 21, -1.5f, 21, -1.f},
        {2, 42, 0.7f, 42, 0.f},     {3, 17, -0.4f, 17, -0.3f},
    };
    FaceAlgorithm f;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "level " << row.level << " component " << row.component);
        f.expression_level = row.level;
        f.expression_weights = RetargetRawWeights(row.component, row.raw);
        EXPECT_NEAR(f.getRetargetedExpressionWeights_V3()[size_t(row.read)], row.expected, 1e-6f);
    }
    // External weights bypass the reshaping: 0.85 on component 21 stays 0.85, although level 1
    // turns it into 1.
    f.external_weights = true;
    f.expression_weights = RetargetRawWeights(21, 0.85f);
    EXPECT_EQ(f.getRetargetedExpressionWeights_V3(), f.expression_weights);
}

TEST(FaceAlgorithmRetargetTest, MouthWeightsMoveIntoJawOpenByYaw) {
    FaceAlgorithm f;
    std::vector<float> w(52, 0.f);
    w[31] = w[32] = 0.4f;
    w[19] = 0.1f;
    // The second pose entry is the yaw, here in degrees.
    const float yaw30[6] = {0, -30, 0, 0, 0, 0};
    f.retargetAppleMouthWeights(w, yaw30);
    EXPECT_FLOAT_EQ(w[31], 0.25f);
    EXPECT_FLOAT_EQ(w[32], 0.25f);  // scaled by the left side's test
    // Both mouth weights drop by 0.15, yet the jaw gains that amount once: 0.1 + 0.15 = 0.25.
    EXPECT_FLOAT_EQ(w[19], 0.25f);

    std::vector<float> v(52, 0.f);
    v[10] = 0.6f;
    v[41] = 0.4f;
    v[38] = -0.2f;  // not positive: stays
    v[19] = 0.9f;
    f.retargetAppleMouthWeights(v, nullptr);  // frontal
    EXPECT_FLOAT_EQ(v[10], 0.3f);
    EXPECT_FLOAT_EQ(v[41], 0.3f);
    EXPECT_FLOAT_EQ(v[38], -0.2f);
    EXPECT_FLOAT_EQ(v[19], 1.f);  // 0.9 + 0.3 + 0.1, clamped
}

TEST(FaceAlgorithmRetargetTest, BlinksAreSharpened) {
    // High values grow by a tenth (0.9 to 0.99; 0.95 would reach 1.045 and stops at 1), low ones
    // shrink to four fifths (0.1 to 0.08), and the middle is unchanged.
    const std::vector<std::pair<float, float>> rows = {{0.9f, 0.99f}, {0.95f, 1.f}, {0.1f, 0.08f}, {0.5f, 0.5f}};
    FaceAlgorithm f;
    for (const auto& [in, expected] : rows) {
        std::vector<float> w(52, 0.f);
        w[22] = w[42] = in;
        f.retargetAppleEyeWeights(w, nullptr);
        EXPECT_FLOAT_EQ(w[22], expected) << in;
        EXPECT_FLOAT_EQ(w[42], expected) << in;
    }
}

TEST(FaceAlgorithmRetargetTest, SlotsWithoutAComponentStayZero) {
    FaceAlgorithm f;
    // With all components at 0.5, a zero in the output can only mean that no component feeds that
    // slot.
    const std::vector<float> out = f.remapAppleExpressionWeights_V3(std::vector<float>(46, 0.5f), nullptr);
    for (int s : {5, 15, 49}) EXPECT_EQ(out[size_t(s)], 0.f);
    EXPECT_EQ(out[4], 0.5f);
    EXPECT_EQ(out[50], 0.5f);
    // A short input reads 0 beyond its end.
    EXPECT_EQ(f.remapAppleExpressionWeights_V3(std::vector<float>(10, 0.5f), nullptr)[1], 0.f);

    // V1: slot 0 by 0.5625, slots 13, 15 and 18 by 0.75.
    const std::vector<float> v1 = f.remapAppleExpressionWeights(std::vector<float>(52, 0.8f), nullptr);
    // 0.8 · 0.5625 = 0.45 and 0.8 · 0.75 = 0.6, while slot 1 passes through unscaled.
    EXPECT_FLOAT_EQ(v1[0], 0.45f);
    for (int s : {13, 15, 18}) EXPECT_FLOAT_EQ(v1[size_t(s)], 0.6f);
    EXPECT_FLOAT_EQ(v1[1], 0.8f);
}

TEST(FaceAlgorithmRetargetTest, InverseAveragesSharedSlotsAndReshapes) {
    FaceAlgorithm f;
    f.expression_level = 2;
    std::vector<float> w(52, 0.f);
    // Slots 10 and 27 share component 36, which must get their mean, (0.2 + 0.4) / 2 = 0.3, and
    // not their sum.
    w[10] = 0.2f;
    w[27] = 0.4f;
    w[0] = 0.8f;
    w[4] = 0.6f;
    w[19] = 0.7f;
    const std::vector<float> r = f.getInvertRetargetExrpressionWeights(w);
    ASSERT_EQ(r.size(), 46u);
    EXPECT_FLOAT_EQ(r[36], 0.3f);
    EXPECT_FLOAT_EQ(r[16], 0.6f);
    EXPECT_FLOAT_EQ(r[21], 0.7f);
    // Slot 4 feeds component 42 with 0.6, but the reshaping zeroes that component, as it does
    // going forward.
    EXPECT_EQ(r[42], 0.f);

    f.expression_level = 1;
    w.assign(52, 0.f);
    w[22] = 0.4f;  // eyeBlinkLeft: reshaped from the inverse itself
    EXPECT_FLOAT_EQ(f.getInvertRetargetExrpressionWeights(w)[0], 0.5f);
}

TEST(FaceAlgorithmRetargetTest, KissNeedsAPuckeredMouthAndAClosedJaw) {
    struct Row {
        float pucker, funnel, jaw;
        bool kiss;
    };
    // A weak pucker of 0.1 is vetoed by a funnel of -0.06, while 0.25 passes even with -0.5. The
    // jaw limit lies at 0.3, which itself fails, and without any pucker there is no kiss.
    const Row v3_rows[] = {{0.1f, 0.f, 0.1f, true},     {0.1f, -0.06f, 0.1f, false}, {0.25f, -0.5f, 0.29f, true},
                           {0.25f, -0.5f, 0.3f, false}, {0.f, 0.f, 0.f, false}};
    FaceAlgorithm f;
    for (const Row& row : v3_rows) {
        std::vector<float> w(46, 0.f);
        w[39] = row.pucker;
        w[38] = row.funnel;
        w[21] = row.jaw;
        EXPECT_EQ(f.KissExpressDetect_V3(w, 0), row.kiss) << row.pucker << " " << row.funnel << " " << row.jaw;
    }
    std::vector<float> v1(52, 0.f);
    v1[6] = 0.1f;
    v1[28] = -0.06f;  // above −0.1 in the V1 test
    EXPECT_TRUE(f.KissExpressDetect(v1, 0));
    v1[19] = 0.35f;
    EXPECT_FALSE(f.KissExpressDetect(v1, 0));
    // 39 weights end at index 38, so the pucker at index 39 does not exist; the answer is false
    // although the other values are high.
    EXPECT_FALSE(f.KissExpressDetect_V3(std::vector<float>(39, 1.f), 0));
}

}  // namespace
