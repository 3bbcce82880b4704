/*
 * Checks the helpers that turn flat detector arrays into boxes and scores, match predictions to
 * ground truth and rate the result. The gathering tests run for float and double and mostly pin
 * index arithmetic: which flat offset ends up under which image, label and prediction. Matching
 * starts with a one-to-one assignment and can then add further predictions by overlap. The last
 * tests sort hits and misses by score and reduce them to an average precision.
 */
#include "krn/utils/ssd_prediction_utils.h"

#include <gtest/gtest.h>

#include <cmath>

namespace krni {
namespace {

// Sets corners and label but no size, so the matching tests use boxes without a stored area.
NormalizedBBox SsdBox(float xmin, float ymin, float xmax, float ymax, int label = 0) {
    NormalizedBBox b;
    b.set_xmin(xmin);
    b.set_ymin(ymin);
    b.set_xmax(xmax);
    b.set_ymax(ymax);
    b.set_label(label);
    return b;
}

// Both element types read the same records.
template <typename T>
class SsdGatherTest : public ::testing::Test {};
using ElementTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(SsdGatherTest, ElementTypes);

TYPED_TEST(SsdGatherTest, GroundTruth) {
    using T = TypeParam;
    // item, label, -, xmin, ymin, xmax, ymax, difficult
    const T gt[] = {
        0,   1, 0, 0.1, 0.1, 0.3, 0.5, 0,    //
        -1,  1, 0, 0.0, 0.0, 1.0, 1.0, 0,    // no item
        2.9, 2, 0, 0.0, 0.0, 0.5, 0.5, 0.5,  // item 2, difficult
        0,   3, 0, 0.2, 0.2, 0.4, 0.4, 0,    //
    };
    ItemBBox by_item;
    // The item -1 record is skipped and reading goes on, so label 3 is still found. Item 2.9 is
    // truncated to 2, and a difficult value of 0.5 counts as true.
    GetGroundTruth(gt, 4, 0, true, &by_item);
    ASSERT_EQ(by_item.size(), 2u);
    ASSERT_EQ(by_item[0].size(), 2u);
    EXPECT_EQ(by_item[0][1].label(), 3);
    EXPECT_FLOAT_EQ(by_item[0][0].size(), 0.2f * 0.4f);
    // The mask records which fields were set. Corners alone give 0x0F, priors with a size 0x8F,
    // and detections with a score as well 0xCF. Here label and difficult are set but score is not.
    // The item-label form gives 0xAF because the label is the map key and is not stored in the
    // box.
    EXPECT_EQ(by_item[0][0].has_bits(), 0xBFu);
    ASSERT_EQ(by_item[2].size(), 1u);
    EXPECT_TRUE(by_item[2][0].difficult());
    // The only box of item 2 is difficult, so the item gets no entry at all. This also shows that
    // the map is cleared first, since the previous call had filled item 2.
    GetGroundTruth(gt, 4, 0, false, &by_item);
    EXPECT_EQ(by_item.count(2), 0u);

    // The item-label form ends at the first record without an item.
    ItemLabelBBox by_label;
    GetGroundTruth(gt, 4, 0, true, &by_label);
    // The second record has no item, so the records for item 2 and label 3 behind it are not
    // reached.
    ASSERT_EQ(by_label.size(), 1u);
    ASSERT_EQ(by_label[0].size(), 1u);
    ASSERT_EQ(by_label[0][1].size(), 1u);
    EXPECT_EQ(by_label[0][1][0].has_bits(), 0xAFu);
    EXPECT_FLOAT_EQ(by_label[0][1][0].ymax(), 0.5f);
}

TYPED_TEST(SsdGatherTest, LocationsConfidencesPriorsDetections) {
    using T = TypeParam;
    // 2 images x 2 predictions x 2 location classes x 4.
    T loc[32];
    // Each value equals its flat offset, so a wrong stride shows up directly as a wrong number.
    for (int i = 0; i < 32; ++i) {
        loc[i] = static_cast<T>(i);
    }
    std::vector<LabelBBox> loc_preds;
    GetLocPredictions(loc, 2, 2, 2, false, &loc_preds);
    ASSERT_EQ(loc_preds.size(), 2u);
    // Image 1, prediction 1, class 0 starts at 16 + (1 * 2 + 0) * 4.
    EXPECT_EQ(loc_preds[1][0][1].xmin(), 24.0f);
    // Image 1, prediction 0, class 1: 16 + (0 * 2 + 1) * 4 + 3 = 23.
    EXPECT_EQ(loc_preds[1][1][0].ymax(), 23.0f);
    EXPECT_EQ(loc_preds[1][1][0].has_bits(), 0x0Fu);
    // The same 32 values are now read as 4 predictions with one shared location class, stored
    // under key -1. Prediction 3 of image 1 has its xmax at 16 + 3 * 4 + 2 = 30.
    GetLocPredictions(loc, 2, 4, 1, true, &loc_preds);
    ASSERT_EQ(loc_preds[1].size(), 1u);
    ASSERT_EQ(loc_preds[1][-1].size(), 4u);
    EXPECT_EQ(loc_preds[1][-1][3].xmax(), 30.0f);

    // 1 image, 2 predictions, 3 classes.
    const T conf[] = {0.1, 0.2, 0.7, 0.6, 0.3, 0.1};
    std::vector<LabelScore> scores;
    // Scores lie prediction by prediction, so class 2 collects offsets 2 and 5.
    GetConfidenceScores(conf, 1, 2, 3, &scores);
    EXPECT_EQ(scores[0][2], (std::vector<float>{0.7f, 0.1f}));
    // With the extra flag the layout is class by class: class 1 of 2 starts at 1 * 3 and takes
    // three values in a row.
    GetConfidenceScores(conf, 1, 3, 2, true, &scores);
    EXPECT_EQ(scores[0][1], (std::vector<float>{0.6f, 0.3f, 0.1f}));

    // An object value equal to the threshold keeps the scores; a lower one
    // makes the prediction background.
    const T arm[] = {0.9, 0.25, 0.95, 0.05};
    GetConfidenceScores(conf, 1, 2, 3, &scores);
    std::vector<LabelScore> gated;
    // The second value of each pair is compared with the threshold. 0.25 is exact in float and
    // double, so the equality case is reliable. Prediction 1 has 0.05 and gets background score 1
    // and zeros elsewhere.
    OSGetConfidenceScores(conf, arm, 1, 2, 3, &gated, 0.25f);
    EXPECT_EQ(gated[0][0], (std::vector<float>{0.1f, 1.0f}));
    EXPECT_EQ(gated[0][1], (std::vector<float>{0.2f, 0.0f}));
    EXPECT_EQ(gated[0][2], (std::vector<float>{0.7f, 0.0f}));

    // All corners come first and all variances after them: prior 1 has its corners at offset 4 and
    // its variances at 2 * 4 + 4 = 12.
    const T priors[] = {0.1, 0.2, 0.3, 0.6, 0.5, 0.5, 0.9, 0.7, 0.1, 0.1, 0.2, 0.2, 0.3, 0.3, 0.4, 0.4};
    std::vector<NormalizedBBox> prior_bboxes;
    std::vector<std::vector<float>> variances;
    GetPriorBBoxes(priors, 2, &prior_bboxes, &variances);
    ASSERT_EQ(prior_bboxes.size(), 2u);
    EXPECT_FLOAT_EQ(prior_bboxes[1].size(), 0.4f * 0.2f);
    EXPECT_EQ(prior_bboxes[1].has_bits(), 0x8Fu);
    EXPECT_EQ(variances[1], (std::vector<float>{0.3f, 0.3f, 0.4f, 0.4f}));

    // item, label, score, xmin, ymin, xmax, ymax
    const T det[] = {1,  2, 0.8, 0.0, 0.0, 0.5, 0.5,  //
                     -1, 2, 0.9, 0.0, 0.0, 1.0, 1.0,  //
                     1,  2, 0.6, 0.5, 0.5, 1.0, 1.0};
    ItemLabelBBox detections;
    // Unlike the item-label ground truth, a record with item -1 in the middle is skipped without
    // ending the read, and the record order is kept.
    GetDetectionResults(det, 3, 0, &detections);
    ASSERT_EQ(detections.size(), 1u);
    ASSERT_EQ(detections[1][2].size(), 2u);
    EXPECT_FLOAT_EQ(detections[1][2][1].score(), 0.6f);
    EXPECT_FLOAT_EQ(detections[1][2][0].size(), 0.25f);
    EXPECT_EQ(detections[1][2][0].has_bits(), 0xCFu);
}

TYPED_TEST(SsdGatherTest, MaxConfidenceScores) {
    using T = TypeParam;
    // 2 images x 2 predictions x 3 classes.
    const T conf[] = {2, 1, 0, 0.5, 0.5, 0.5, -1, 3, 1, 0, 0, 0};
    std::vector<std::vector<float>> best;
    // Class 0 is background, so it cannot win but still counts in the softmax sum. For {2, 1, 0}
    // the best is class 1, with e^-1 over 1 + e^-1 + e^-2 after subtracting the maximum 2.
    GetMaxConfidenceScores(conf, 2, 2, 3, 0, MultiBoxLossParameter_ConfLossType_SOFTMAX, &best);
    ASSERT_EQ(best.size(), 2u);
    EXPECT_NEAR(best[0][0], std::exp(-1.0) / (1 + std::exp(-1.0) + std::exp(-2.0)), 1e-6);
    EXPECT_NEAR(best[0][1], 1.0 / 3, 1e-6);
    EXPECT_NEAR(best[1][0], 1 / (1 + std::exp(-2.0) + std::exp(-4.0)), 1e-6);
    // A background outside the classes leaves every class in the running.
    GetMaxConfidenceScores(conf, 1, 2, 3, -1, MultiBoxLossParameter_ConfLossType_LOGISTIC, &best);
    ASSERT_EQ(best.size(), 1u);
    EXPECT_NEAR(best[0][0], 1 / (1 + std::exp(-2.0)), 1e-6);
    EXPECT_NEAR(best[0][1], 1 / (1 + std::exp(-0.5)), 1e-6);
}

TEST(SsdMatchTest, BipartiteThenPerPrediction) {
    const std::vector<NormalizedBBox> gt = {SsdBox(0, 0, 1, 1, 1), SsdBox(2, 2, 3, 3, 2)};
    // Predictions 0 and 1 tie at 0.5 with ground truth 0; 2 overlaps nothing.
    const std::vector<NormalizedBBox> preds = {SsdBox(0, 0, 0.5f, 1), SsdBox(0.5f, 0, 1, 1), SsdBox(5, 5, 6, 6),
                                               SsdBox(2, 2, 3, 2.8f)};
    std::vector<int> indices;
    std::vector<float> overlaps;
    // Each ground truth takes one prediction, and the tie at 0.5 goes to the lower index.
    // Prediction 1 stays unmatched but still reports its overlap.
    MatchBBox(gt, preds, -1, MultiBoxLossParameter_MatchType_BIPARTITE, 0.5f, &indices, &overlaps);
    EXPECT_EQ(indices, (std::vector<int>{0, -1, -1, 1}));
    EXPECT_EQ(overlaps[1], 0.5f);
    EXPECT_EQ(overlaps[2], 0.0f);
    EXPECT_FLOAT_EQ(overlaps[3], 0.8f);

    // An overlap equal to the threshold matches in the per-prediction step.
    MatchBBox(gt, preds, -1, MultiBoxLossParameter_MatchType_PER_PREDICTION, 0.5f, &indices, &overlaps);
    EXPECT_EQ(indices, (std::vector<int>{0, 0, -1, 1}));
    // Prediction 0 keeps its match at 0.5 although the threshold is 0.51, because the bipartite
    // step does not apply it.
    MatchBBox(gt, preds, -1, MultiBoxLossParameter_MatchType_PER_PREDICTION, 0.51f, &indices, &overlaps);
    EXPECT_EQ(indices, (std::vector<int>{0, -1, -1, 1}));

    // A label restricts the ground truth but reports its original index.
    MatchBBox(gt, preds, 2, MultiBoxLossParameter_MatchType_PER_PREDICTION, 0.0f, &indices, &overlaps);
    EXPECT_EQ(indices, (std::vector<int>{-1, -1, -1, 1}));
    EXPECT_EQ(overlaps[0], 0.0f);
    // With no ground truth for the label, the outputs are still sized to the predictions and
    // reset, so no earlier match survives.
    MatchBBox(gt, preds, 7, MultiBoxLossParameter_MatchType_PER_PREDICTION, 0.0f, &indices, &overlaps);
    EXPECT_EQ(indices, std::vector<int>(4, -1));
    EXPECT_EQ(overlaps, std::vector<float>(4, 0.0f));
}

TEST(SsdMatchTest, BipartitePrefersGlobalBest) {
    // Prediction 0 fits ground truth 1 best, so ground truth 0 goes to prediction 1.
    const std::vector<NormalizedBBox> gt = {SsdBox(0, 0, 1, 1), SsdBox(0, 0, 0.9f, 1)};
    const std::vector<NormalizedBBox> preds = {SsdBox(0, 0, 0.9f, 1), SsdBox(0, 0, 0.8f, 1)};
    std::vector<int> indices;
    std::vector<float> overlaps;
    // The largest pair, 1.0, is taken first. Going through ground truth in order would instead
    // give prediction 0 to ground truth 0 at 0.9. Prediction 1 reports 0.8, its overlap with the
    // box it was given, and not its higher 0.8 / 0.9 with ground truth 1.
    MatchBBox(gt, preds, -1, MultiBoxLossParameter_MatchType_BIPARTITE, 0.5f, &indices, &overlaps);
    EXPECT_EQ(indices, (std::vector<int>{1, 0}));
    EXPECT_FLOAT_EQ(overlaps[1], 0.8f);
}

TEST(SsdEvalTest, CumSum) {
    std::vector<int> sums = {9};
    // Entries are summed by descending score: 0.9 adds 0, 0.5 adds 1, 0.2 adds 1. The old 9 is
    // dropped.
    CumSum({{0.2f, 1}, {0.9f, 0}, {0.5f, 1}}, &sums);
    EXPECT_EQ(sums, (std::vector<int>{0, 1, 2}));
    CumSum({}, &sums);
    EXPECT_TRUE(sums.empty());
}

TEST(SsdEvalTest, AveragePrecision) {
    std::vector<float> prec = {1};
    std::vector<float> rec = {1};
    float ap = 5;
    const std::vector<std::pair<float, int>> one_tp = {{0.9f, 1}};
    const std::vector<std::pair<float, int>> one_fp = {{0.9f, 0}};
    // Without any positives recall would divide by zero, so the result is 0 and the prefilled
    // vectors are emptied.
    ComputeAP(one_tp, 0, one_fp, "Integral", &prec, &rec, &ap);
    EXPECT_EQ(ap, 0.0f);
    EXPECT_TRUE(prec.empty());
    EXPECT_TRUE(rec.empty());
    ComputeAP({}, 3, {}, "Integral", &prec, &rec, &ap);
    EXPECT_EQ(ap, 0.0f);

    ComputeAP(one_tp, 1, one_fp, "MaxIntegral", &prec, &rec, &ap);
    EXPECT_EQ(ap, 1.0f);
    ComputeAP(one_tp, 1, one_fp, "Integral", &prec, &rec, &ap);
    EXPECT_EQ(ap, 1.0f);
    ComputeAP(one_tp, 1, one_fp, "11point", &prec, &rec, &ap);
    // Float rounding leaves the eleven-point result one step above 1, and the exact comparison
    // pins it.
    EXPECT_EQ(ap, 1.0000001f);

    // Hit, miss, hit of 3 objects: precision 1, 1/2, 2/3 at recall 1/3, 1/3, 2/3.
    const std::vector<std::pair<float, int>> tp = {{0.9f, 1}, {0.8f, 0}, {0.7f, 1}};
    const std::vector<std::pair<float, int>> fp = {{0.9f, 0}, {0.8f, 1}, {0.7f, 0}};
    // Integral: 1 * 1/3 + 2/3 * 1/3 = 5/9. Eleven points: recalls 0 to 0.3 see precision 1 and 0.4
    // to 0.6 see 2/3, so (4 + 2) / 11.
    struct Case {
        const char* version;
        float expected;
    } cases[] = {{"Integral", 5.0f / 9}, {"MaxIntegral", 5.0f / 9}, {"11point", 6.0f / 11}, {"unknown", 0.0f}};
    for (const auto& c : cases) {
        ComputeAP(tp, 3, fp, c.version, &prec, &rec, &ap);
        EXPECT_NEAR(ap, c.expected, 1e-6) << c.version;
    }
    // The last case used an unknown version, so both curves are filled even when no average is
    // computed.
    ASSERT_EQ(prec.size(), 3u);
    EXPECT_FLOAT_EQ(prec[2], 2.0f / 3);
    EXPECT_FLOAT_EQ(rec[1], 1.0f / 3);
}

}  // namespace
}  // namespace krni
