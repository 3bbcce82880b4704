/*
 * Checks box geometry, box coding and non-maximum suppression against values small enough to work
 * out by hand. Box builds the inputs and ExpectCorners compares results within a tolerance, while
 * has_bits comparisons show which optional fields a helper wrote. Several outputs start with stale
 * content, such as corners of 9 or an index of 5, to show whether a call overwrites, clears or
 * leaves them. Widths are plain differences unless the pixel form is chosen, which counts both
 * edges and adds one.
 */
#include "krn/utils/bbox_utils.h"

#include <gtest/gtest.h>

#include <cmath>

namespace krni {
namespace {

NormalizedBBox Box(float xmin, float ymin, float xmax, float ymax) {
    NormalizedBBox b;
    b.set_xmin(xmin);
    b.set_ymin(ymin);
    b.set_xmax(xmax);
    b.set_ymax(ymax);
    return b;
}

void ExpectCorners(const NormalizedBBox& b, float xmin, float ymin, float xmax, float ymax, float tol = 1e-6f) {
    EXPECT_NEAR(b.xmin(), xmin, tol);
    EXPECT_NEAR(b.ymin(), ymin, tol);
    EXPECT_NEAR(b.xmax(), xmax, tol);
    EXPECT_NEAR(b.ymax(), ymax, tol);
}

// Presence bits as the setters raise them: the corners take bits 0 to 3, label 4, difficult 5,
// score 6 and size 7.
constexpr uint32_t kCorners = 0x0F;
constexpr uint32_t kDifficultBit = 1u << 5;
constexpr uint32_t kSizeBit = 1u << 7;

TEST(BBoxUtilsTest, RecordDefaultsAndBits) {
    NormalizedBBox b;
    EXPECT_EQ(b.has_bits(), 0u);
    EXPECT_EQ(b.xmin(), 0.0f);
    EXPECT_EQ(b.label(), 0);
    EXPECT_FALSE(b.difficult());
    b.set_score(0.5f);
    b.set_size(2.0f);
    // A setter raises its own bit alone, so score and size are present while the corners, still
    // reading 0, count as unset.
    EXPECT_EQ(b.has_bits(), (1u << 6) | kSizeBit);
    b.clear_size();
    EXPECT_FALSE(b.has_size());
    EXPECT_EQ(UnitBBox().has_bits(), kCorners);
    ExpectCorners(UnitBBox(), 0, 0, 1, 1);
}

TEST(BBoxUtilsTest, Size) {
    NormalizedBBox inverted = Box(0.5f, 0.0f, 0.2f, 1.0f);
    inverted.set_size(3.0f);
    // An inverted box has size 0 even with a stored size of 3: the corner check comes before the
    // stored value.
    EXPECT_EQ(BBoxSize(inverted), 0.0f);
    NormalizedBBox stored = Box(0.0f, 0.0f, 0.5f, 0.5f);
    stored.set_size(3.0f);
    // For a valid box the stored size wins over the 0.25 its corners would give, so code that
    // moves corners has to refresh or clear the size.
    EXPECT_EQ(BBoxSize(stored), 3.0f);
    const NormalizedBBox line = Box(2.0f, 1.0f, 2.0f, 5.0f);
    // Width is 2 - 2 = 0 in normalized form. In pixel form it is 2 - 2 + 1 = 1 and the height is 5
    // - 1 + 1 = 5.
    EXPECT_EQ(BBoxSize(line, true), 0.0f);
    EXPECT_EQ(BBoxSize(line, false), 1.0f * 5.0f);
    EXPECT_FLOAT_EQ(BBoxSize(Box(0.1f, 0.2f, 0.5f, 0.7f)), 0.4f * 0.5f);
}

TEST(BBoxUtilsTest, TouchingAndDisjointBoxes) {
    const NormalizedBBox left = Box(0.0f, 0.0f, 0.5f, 1.0f);
    const NormalizedBBox right = Box(0.5f, 0.0f, 1.0f, 1.0f);
    NormalizedBBox inter;
    IntersectBBox(left, right, &inter);
    // Boxes that merely touch still give real corners, a strip of zero width at x = 0.5, and not
    // the all-zero result of disjoint boxes.
    ExpectCorners(inter, 0.5f, 0.0f, 0.5f, 1.0f);
    EXPECT_EQ(inter.has_bits(), kCorners);
    EXPECT_EQ(JaccardOverlap(left, right), 0.0f);

    NormalizedBBox untouched = Box(9, 9, 9, 9);
    // Touching is not enough for a projection: it returns false and does not write its output, so
    // callers must test the result before reading the box.
    EXPECT_FALSE(ProjectBBox(left, right, &untouched));
    ExpectCorners(untouched, 9, 9, 9, 9);

    // In pixels both edges are inclusive, so the shared column overlaps.
    const NormalizedBBox a = Box(0, 0, 10, 10);
    const NormalizedBBox b = Box(10, 0, 20, 10);
    // Each box covers 11 x 11 = 121 pixels and the shared column 1 x 11, giving 11 / 231.
    EXPECT_FLOAT_EQ(JaccardOverlap(a, b, false), 11.0f / (121 + 121 - 11));

    const NormalizedBBox far = Box(0.7f, 0.7f, 0.9f, 0.9f);
    NormalizedBBox none = Box(1, 1, 1, 1);
    none.set_label(4);
    // Disjoint boxes zero the output's corners but leave its other fields, so a reused output
    // keeps label 4.
    IntersectBBox(left, far, &none);
    ExpectCorners(none, 0, 0, 0, 0);
    EXPECT_EQ(none.label(), 4);
    EXPECT_EQ(JaccardOverlap(left, far), 0.0f);
    EXPECT_EQ(BBoxCoverage(left, far), 0.0f);
    // Coverage divides the intersection by the area of the first box: 0.5 / 1 here, where dividing
    // by the second would give 1.
    EXPECT_FLOAT_EQ(BBoxCoverage(UnitBBox(), right), 0.5f);
    EXPECT_FLOAT_EQ(JaccardOverlap(UnitBBox(), right), 0.5f);
}

TEST(BBoxUtilsTest, ClipScaleLocateProject) {
    // Clipping in place drops the stored size and keeps label and score.
    NormalizedBBox outside = Box(-0.5f, 0.2f, -0.1f, 0.6f);
    outside.set_size(7.0f);
    outside.set_label(3);
    outside.set_score(0.9f);
    // Input and output are the same object, so the input must be read before it is overwritten.
    // Both x corners clamp to 0, and the zero width makes the new size 0.
    ClipBBox(outside, &outside);
    ExpectCorners(outside, 0.0f, 0.2f, 0.0f, 0.6f);
    EXPECT_EQ(outside.size(), 0.0f);
    EXPECT_EQ(outside.label(), 3);
    EXPECT_EQ(outside.score(), 0.9f);
    // The difficult bit is raised although the test did not set it, because clipping copies that
    // flag whether or not it was present.
    EXPECT_EQ(outside.has_bits(), kCorners | kDifficultBit | kSizeBit | (1u << 4) | (1u << 6));

    NormalizedBBox partly = Box(-0.2f, 0.5f, 0.4f, 1.5f);
    partly.set_difficult(true);
    NormalizedBBox clipped;
    ClipBBox(partly, &clipped);
    ExpectCorners(clipped, 0.0f, 0.5f, 0.4f, 1.0f);
    // The size is taken after clipping: 0.4 x 0.5 = 0.2.
    EXPECT_FLOAT_EQ(clipped.size(), 0.2f);
    EXPECT_TRUE(clipped.difficult());

    NormalizedBBox box = Box(0.1f, 0.2f, 0.5f, 0.6f);
    box.set_size(5.0f);
    NormalizedBBox scaled;
    // Height and width of 1 count as normalized, so the size is 0.4 x 0.4; the stale 5 is not
    // carried over.
    ScaleBBox(box, 1, 1, &scaled);
    EXPECT_FLOAT_EQ(scaled.size(), 0.4f * 0.4f);
    // The arguments are height, then width, so x doubles and y stays. With a frame other than 1 x
    // 1 the size uses the pixel form: 1.8 x 1.4 = 2.52.
    ScaleBBox(box, 1, 2, &scaled);
    ExpectCorners(scaled, 0.2f, 0.2f, 1.0f, 0.6f);
    EXPECT_FLOAT_EQ(scaled.size(), (0.8f + 1) * (0.4f + 1));
    EXPECT_EQ(scaled.has_bits(), kCorners | kDifficultBit | kSizeBit);

    // Projecting into a frame and locating back gives the box again.
    const NormalizedBBox src = Box(0.2f, 0.2f, 0.6f, 0.8f);
    const NormalizedBBox inner = Box(0.3f, 0.4f, 0.5f, 0.5f);
    NormalizedBBox proj;
    // The frame is 0.4 wide and 0.6 high: x becomes (0.3 - 0.2) / 0.4 = 0.25 and (0.5 - 0.2) / 0.4
    // = 0.75, y becomes 0.2 / 0.6 and 0.3 / 0.6.
    ASSERT_TRUE(ProjectBBox(src, inner, &proj));
    ExpectCorners(proj, 0.25f, 1.0f / 3, 0.75f, 0.5f);
    NormalizedBBox located;
    LocateBBox(src, proj, &located);
    ExpectCorners(located, 0.3f, 0.4f, 0.5f, 0.5f);
    // Locating copies the difficult flag but stores no size, so a later size query works from the
    // corners.
    EXPECT_EQ(located.has_bits(), kCorners | kDifficultBit);

    // A projection reaching out of the frame is clipped to it.
    ASSERT_TRUE(ProjectBBox(src, Box(0.0f, 0.5f, 0.4f, 1.0f), &proj));
    // Before clipping the corners are -0.5, 0.5, 0.5 and 1.33; the size 0.5 x 0.5 is that of the
    // clipped box.
    ExpectCorners(proj, 0.0f, 0.5f, 0.5f, 1.0f);
    EXPECT_FLOAT_EQ(proj.size(), 0.25f);
}

TEST(BBoxUtilsTest, EncodeDecodeRoundTrip) {
    const NormalizedBBox prior = Box(0.2f, 0.3f, 0.6f, 0.7f);
    const std::vector<float> variance = {0.1f, 0.1f, 0.2f, 0.2f};
    const NormalizedBBox box = Box(0.25f, 0.2f, 0.7f, 0.9f);
    for (auto code_type : {PriorBoxParameter_CodeType_CORNER, PriorBoxParameter_CodeType_CENTER_SIZE}) {
        for (bool in_target : {false, true}) {
            NormalizedBBox encoded;
            // The same in_target value must go to both calls, as it decides which side applies the
            // variance; a mismatch would scale the offsets by it once too often or too seldom.
            EncodeBBox(prior, variance, code_type, in_target, box, &encoded);
            EXPECT_EQ(encoded.has_bits(), kCorners);
            NormalizedBBox decoded;
            DecodeBBox(prior, variance, code_type, in_target, false, encoded, &decoded);
            SCOPED_TRACE(::testing::Message() << "code type " << code_type << " in target " << in_target);
            ExpectCorners(decoded, 0.25f, 0.2f, 0.7f, 0.9f, 1e-5f);
            EXPECT_NEAR(decoded.size(), 0.45f * 0.7f, 1e-5f);
            // Encoded values are offsets and carry no size, whereas decoding yields a real box and
            // stores its area.
            EXPECT_EQ(decoded.has_bits(), kCorners | kSizeBit);
        }
    }
    // Centre-size code of a concentric box twice the prior's size.
    NormalizedBBox encoded;
    // The centres coincide, so both offsets are 0, and 0.8 / 0.4 gives log 2 for width and height.
    // With the variance in the target it is not divided in here.
    EncodeBBox(prior, variance, PriorBoxParameter_CodeType_CENTER_SIZE, true, Box(0.0f, 0.1f, 0.8f, 0.9f), &encoded);
    ExpectCorners(encoded, 0.0f, 0.0f, std::log(2.0f), std::log(2.0f));

    // No encoding for other code types.
    NormalizedBBox untouched = Box(9, 9, 9, 9);
    EncodeBBox(prior, variance, PriorBoxParameter_CodeType_CORNER_SIZE, true, box, &untouched);
    ExpectCorners(untouched, 9, 9, 9, 9);
}

TEST(BBoxUtilsTest, DecodeCornerSizeAndClip) {
    const std::vector<float> variance = {0.5f, 0.5f, 2.0f, 2.0f};
    NormalizedBBox decoded;
    // Corner offsets are multiplied by variance and prior size, here 0.4: xmin is 0.2 + 0.5 x 0.2
    // x 0.4 = 0.24 and xmax is 0.6 - 2 x 0.05 x 0.4 = 0.56.
    DecodeBBox(Box(0.2f, 0.2f, 0.6f, 0.6f), variance, PriorBoxParameter_CodeType_CORNER_SIZE, false, false,
               Box(0.2f, 0.0f, -0.05f, 0.25f), &decoded);
    ExpectCorners(decoded, 0.24f, 0.2f, 0.56f, 0.8f);

    const NormalizedBBox prior = Box(0.8f, 0.8f, 1.0f, 1.0f);
    const NormalizedBBox pred = Box(0.0f, 0.0f, 0.5f, 0.5f);
    // The variance list may be empty here because in_target is true and the decoder has no need of
    // it. The result may leave the unit square: 1.0 + 0.5 = 1.5.
    DecodeBBox(prior, {}, PriorBoxParameter_CodeType_CORNER, true, false, pred, &decoded);
    ExpectCorners(decoded, 0.8f, 0.8f, 1.5f, 1.5f);
    EXPECT_NEAR(decoded.size(), 0.49f, 1e-6f);
    // With clipping on, the size follows the clipped corners: 0.2 x 0.2 = 0.04 instead of 0.49.
    DecodeBBox(prior, {}, PriorBoxParameter_CodeType_CORNER, true, true, pred, &decoded);
    ExpectCorners(decoded, 0.8f, 0.8f, 1.0f, 1.0f);
    EXPECT_NEAR(decoded.size(), 0.04f, 1e-6f);
}

TEST(BBoxUtilsTest, DecodeAllImagesAndLabels) {
    const std::vector<NormalizedBBox> priors = {Box(0.1f, 0.1f, 0.3f, 0.3f), Box(0.5f, 0.5f, 0.7f, 0.7f)};
    const std::vector<std::vector<float>> variances(2, std::vector<float>{0.1f, 0.1f, 0.2f, 0.2f});
    // Default boxes read as zero offsets, so decoding them returns the priors; shift moves each
    // corner by 0.1.
    const std::vector<NormalizedBBox> zero(2);
    const std::vector<NormalizedBBox> shift(2, Box(0.1f, 0.1f, 0.1f, 0.1f));

    // Per-class locations: the background label is skipped, a missing label left out.
    std::vector<LabelBBox> preds(2);
    preds[0] = {{0, zero}, {1, zero}, {2, shift}};
    preds[1] = {{0, zero}, {2, zero}};
    // A leftover entry under label 7 shows that the output is rebuilt rather than merged;
    // otherwise the label counts below would be off.
    std::vector<LabelBBox> decoded = {LabelBBox{{7, zero}}};
    DecodeBBoxesAll(preds, priors, variances, 2, false, 3, 0, PriorBoxParameter_CodeType_CORNER, true, false, &decoded);
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(decoded[0].size(), 2u);
    EXPECT_EQ(decoded[0].count(0), 0u);
    ExpectCorners(decoded[0][1][1], 0.5f, 0.5f, 0.7f, 0.7f);
    // Prior 0 plus the shift: 0.1 + 0.1 = 0.2 and 0.3 + 0.1 = 0.4.
    ExpectCorners(decoded[0][2][0], 0.2f, 0.2f, 0.4f, 0.4f);
    EXPECT_EQ(decoded[1].size(), 1u);
    EXPECT_EQ(decoded[1].count(2), 1u);

    // Shared locations are filed under -1.
    std::vector<LabelBBox> shared(1);
    shared[0] = {{-1, shift}};
    // With shared locations there is one class slot, whose key -1 differs from background label 0,
    // so it is not skipped.
    DecodeBBoxesAll(shared, priors, variances, 1, true, 1, 0, PriorBoxParameter_CodeType_CORNER, true, false, &decoded);
    ASSERT_EQ(decoded.size(), 1u);
    ASSERT_EQ(decoded[0].count(-1), 1u);
    ExpectCorners(decoded[0][-1][1], 0.6f, 0.6f, 0.8f, 0.8f);

    // Two stages: the first stage's shift refines the priors, the second adds its own;
    // an image without first-stage locations gets nothing.
    std::vector<LabelBBox> arm(2);
    arm[0] = {{-1, shift}};
    std::vector<LabelBBox> second(2, LabelBBox{{-1, shift}});
    CasRegDecodeBBoxesAll(second, priors, variances, 2, true, 1, 0, PriorBoxParameter_CodeType_CORNER, true, true,
                          &decoded, arm);
    ASSERT_EQ(decoded.size(), 2u);
    // Both stages add 0.1 to each corner, so 0.1 becomes 0.3 and 0.3 becomes 0.5; using one stage
    // alone would stop at 0.2 and 0.4.
    ExpectCorners(decoded[0][-1][0], 0.3f, 0.3f, 0.5f, 0.5f);
    ExpectCorners(decoded[0][-1][1], 0.7f, 0.7f, 0.9f, 0.9f);
    EXPECT_TRUE(decoded[1].empty());
}

TEST(BBoxUtilsTest, ScoreIndexOrdering) {
    std::vector<std::pair<float, int>> out = {{0.5f, 10}};
    // The pairs are appended to what out already holds and the whole list is sorted. Equal scores
    // keep their order, so the earlier entry 10 stays ahead of 1.
    GetTopKScoreIndex({0.2f, 0.5f, 0.9f}, {0, 1, 2}, -1, &out);
    const std::vector<std::pair<float, int>> all = {{0.9f, 2}, {0.5f, 10}, {0.5f, 1}, {0.2f, 0}};
    EXPECT_EQ(out, all);
    out.clear();
    // Results carry the given index values 7 to 9, not positions, and the cut to two comes after
    // sorting.
    GetTopKScoreIndex({0.2f, 0.5f, 0.9f}, {7, 8, 9}, 2, &out);
    EXPECT_EQ(out, (std::vector<std::pair<float, int>>{{0.9f, 9}, {0.5f, 8}}));
    out.clear();
    // The threshold is strict, so the score of exactly 0.2 is dropped, and the tied 0.3 entries
    // stay in index order.
    GetMaxScoreIndex({0.3f, 0.2f, 0.7f, 0.3f}, 0.2f, -1, &out);
    EXPECT_EQ(out, (std::vector<std::pair<float, int>>{{0.7f, 2}, {0.3f, 0}, {0.3f, 3}}));
    // Only the scores decide: 0.6 comes first although its second part is the larger one.
    EXPECT_TRUE(
        SortScorePairDescend(std::make_pair(0.6f, std::make_pair(1, 2)), std::make_pair(0.5f, std::make_pair(0, 0))));
    EXPECT_TRUE(SortScorePairAscend(std::make_pair(0.1f, 3), std::make_pair(0.2f, 0)));
}

// A box whose overlap with Box(x0, 0, x0 + 10, 1) is iou.
NormalizedBBox Probe(double iou, float x0 = 0) {
    // Two boxes of length 10 shifted by s share 10 - s of a union of 10 + s; solving for s gives
    // this formula. An overlap of 0.5 needs a shift of 3.33.
    const double shift = 10 * (1 - iou) / (1 + iou);
    return Box(static_cast<float>(x0 + shift), 0, static_cast<float>(x0 + 10 + shift), 1);
}

TEST(BBoxUtilsTest, NMSFastAdaptiveThreshold) {
    // After k kept boxes the threshold is 0.7 x 0.9^k until it falls below 0.5.
    const float expected[] = {0.63f, 0.567f, 0.5103f, 0.45927f, 0.45927f};
    for (int kept = 1; kept <= 5; ++kept) {
        // Probing just below and just above the expected threshold pins it to within 0.002.
        for (double delta : {-0.002, 0.002}) {
            std::vector<NormalizedBBox> boxes = {Box(0, 0, 10, 1)};
            std::vector<float> scores = {0.99f};
            for (int m = 1; m < kept; ++m) {
                // Fillers sit 100 apart and overlap nothing, so each one is kept and lowers the
                // threshold once.
                boxes.push_back(Box(100.0f * m, 0, 100.0f * m + 10, 1));
                scores.push_back(0.9f - 0.01f * m);
            }
            boxes.push_back(Probe(expected[kept - 1] + delta));
            // The lowest score puts the probe last, after the threshold has been lowered by each
            // kept box.
            scores.push_back(0.1f);
            std::vector<int> indices;
            ApplyNMSFast(boxes, scores, 0.0f, 0.7f, 0.9f, -1, &indices);
            const bool probe_kept = indices.size() == static_cast<size_t>(kept + 1);
            EXPECT_EQ(probe_kept, delta < 0) << "after " << kept << " kept, delta " << delta;
        }
    }
    // eta 1 never lowers it: after five kept boxes 0.69 still passes, 0.71 does not.
    std::vector<NormalizedBBox> boxes;
    std::vector<float> scores;
    for (int m = 0; m < 5; ++m) {
        boxes.push_back(Box(100.0f * m, 0, 100.0f * m + 10, 1));
        scores.push_back(0.9f - 0.01f * m);
    }
    boxes.push_back(Probe(0.69));
    // This probe is shifted against box 1 at x = 100, so the two probes do not meet and each is
    // judged on its own.
    boxes.push_back(Probe(0.71, 100));
    scores.insert(scores.end(), {0.2f, 0.1f});
    std::vector<int> indices;
    ApplyNMSFast(boxes, scores, 0.0f, 0.7f, 1.0f, -1, &indices);
    EXPECT_EQ(indices, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(BBoxUtilsTest, SuppressionBoundaries) {
    // Overlap of exactly 0.5 with box 0; box 2 duplicates box 0 with an equal score.
    const std::vector<NormalizedBBox> boxes = {Box(0, 0, 3, 1), Box(1, 0, 4, 1), Box(0, 0, 3, 1)};
    // Boxes 0 and 1 share 2 of a union of 4. Suppression needs an overlap above the threshold, so
    // 0.5 survives; of the tied boxes 0 and 2, the lower index goes first.
    const std::vector<float> scores = {0.8f, 0.5f, 0.8f};
    std::vector<int> indices;
    ApplyNMSFast(boxes, scores, 0.0f, 0.5f, 1.0f, -1, &indices);
    EXPECT_EQ(indices, (std::vector<int>{0, 1}));
    ApplyNMS(boxes, scores, 0.5f, -1, false, nullptr, &indices);
    EXPECT_EQ(indices, (std::vector<int>{0, 1}));

    // A score equal to the score threshold is no candidate; top_k limits candidates.
    ApplyNMSFast(boxes, scores, 0.5f, 0.5f, 1.0f, -1, &indices);
    EXPECT_EQ(indices, (std::vector<int>{0}));
    // The two best candidates are 0 and 2, and an overlap of 1 does not exceed a threshold of 1.
    // Box 1 is cut before suppression starts.
    ApplyNMSFast(boxes, scores, 0.0f, 1.0f, 1.0f, 2, &indices);
    EXPECT_EQ(indices, (std::vector<int>{0, 2}));

    // A top_k of 0 means no candidates, unlike -1, which sets no limit; the earlier indices are
    // cleared as well.
    ApplyNMS(boxes, scores, 0.5f, 0, false, nullptr, &indices);
    EXPECT_TRUE(indices.empty());
    ApplyNMS(boxes, scores, 0.9f, 1, false, nullptr, &indices);
    EXPECT_EQ(indices, (std::vector<int>{0}));

    // A tiny box is never kept by ApplyNMS and never suppresses; ApplyNMSFast keeps it.
    const std::vector<NormalizedBBox> with_tiny = {Box(0.1f, 0.1f, 0.101f, 0.101f), Box(0.1f, 0.1f, 0.6f, 0.6f)};
    // The tiny box has the best score, so if it took part it would come first and, at threshold 0,
    // remove the large box.
    ApplyNMS(with_tiny, {0.9f, 0.8f}, 0.0f, -1, false, nullptr, &indices);
    EXPECT_EQ(indices, (std::vector<int>{1}));
    // Here the tiny box is kept first, and its overlap of about 0.000004 is above 0, so the large
    // box goes.
    ApplyNMSFast(with_tiny, {0.9f, 0.8f}, 0.0f, 0.0f, 1.0f, -1, &indices);
    EXPECT_EQ(indices, (std::vector<int>{0}));
}

TEST(BBoxUtilsTest, NMSOverlapCache) {
    const std::vector<NormalizedBBox> boxes = {Box(0, 0, 3, 1), Box(1, 0, 4, 1), Box(5, 0, 6, 1)};
    const std::vector<float> scores = {0.9f, 0.8f, 0.7f};
    std::map<int, std::map<int, float>> cache;
    std::vector<int> indices;
    ApplyNMS(boxes, scores, 0.4f, -1, true, &cache, &indices);
    EXPECT_EQ(indices, (std::vector<int>{0, 2}));
    // Computed overlaps are stored with the kept box as outer key and the box compared against it
    // as inner key.
    EXPECT_FLOAT_EQ(cache[0][1], 0.5f);
    EXPECT_EQ(cache[0][2], 0.0f);

    // Cached values win over the geometry, in either orientation.
    std::map<int, std::map<int, float>> forged = {{0, {{1, 0.0f}}}, {2, {{0, 1.0f}}}};
    // The cached 0 spares box 1 despite a real overlap of 0.5, and the entry stored as 2 then 0
    // removes the disjoint box 2.
    ApplyNMS(boxes, scores, 0.4f, -1, true, &forged, &indices);
    EXPECT_EQ(indices, (std::vector<int>{0, 1}));
    // With reuse off the geometry decides again, and the map is neither read nor extended, as the
    // sizes below confirm.
    ApplyNMS(boxes, scores, 0.4f, -1, false, &forged, &indices);
    EXPECT_EQ(indices, (std::vector<int>{0, 2}));
    EXPECT_EQ(forged.size(), 2u);
    EXPECT_EQ(forged[0].size(), 1u);
}

TEST(BBoxUtilsTest, NMSOverMatrix) {
    std::vector<int> indices = {5};
    const bool none[9] = {false};
    // Entry i * 3 + j says that box i suppresses box j, and boxes are visited in index order. The
    // old 5 is cleared first.
    ApplyNMS(none, 3, &indices);
    EXPECT_EQ(indices, (std::vector<int>{0, 1, 2}));
    bool all[9];
    std::fill(all, all + 9, true);
    ApplyNMS(all, 3, &indices);
    // The diagonal is true as well, yet box 0 stays: a box does not suppress itself.
    EXPECT_EQ(indices, (std::vector<int>{0}));
    // 0 suppresses 1; 1 would suppress 2 but is gone.
    const bool chain[9] = {false, true, false, false, false, true, false, false, false};
    ApplyNMS(chain, 3, &indices);
    EXPECT_EQ(indices, (std::vector<int>{0, 2}));
    // With a count of 0 the matrix is not read, so null is accepted.
    ApplyNMS(nullptr, 0, &indices);
    EXPECT_TRUE(indices.empty());
}

}  // namespace
}  // namespace krni
