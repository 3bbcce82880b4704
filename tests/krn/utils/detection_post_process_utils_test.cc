/*
 * Runs box decoding, suppression within one class and the multi-class suppression that fills the
 * four detection outputs. Blobs are wrapped around the tests' own vectors, so what a call writes
 * can be read from the vector afterwards. Outputs usually start with a marker value: a refused
 * call leaves it in place, while a call that finds nothing replaces it with zeros. The last test
 * chains the steps, with decoded boxes feeding suppression, and repeats the chain on blobs that
 * share one block of memory.
 */
#include "krn/utils/detection_post_process_utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "krn/utils/wrapped_blob.h"

namespace krni {
namespace {

// No coordinate, class, score or count in these tests reaches 99, so finding it in an output means
// the entry was not written.
constexpr float kDecodedUntouched = 99.0f;

// The buffer size is given in bytes. The const_cast is there because RawBuffer takes a char*.
// Callers keep the vector alive for as long as they use the resource.
DetectionPostProcessLayerResource Anchors(const std::vector<float>& values) {
    DetectionPostProcessLayerResource resource;
    resource.anchors_handle = RawBuffer(static_cast<int>(values.size() * sizeof(float)),
                                        reinterpret_cast<char*>(const_cast<float*>(values.data())));
    return resource;
}

DetectionPostProcessLayerParam DecodeParam(int num_anchors) {
    DetectionPostProcessLayerParam param;
    param.num_anchors = num_anchors;
    param.anchors_coord_num = 4;
    return param;
}

// Encodings are divided by these before use: a centre offset of 1 becomes 0.1 of the anchor's
// height, and a size value of 5 * ln2 becomes ln2, whose exponential doubles the size.
const CenterSizeEncoding kScales{10.0f, 10.0f, 5.0f, 5.0f};

TEST(DetectionPostProcessUtilsTest, DecodeBoxesAgainstAnchors) {
    // Six values per box: the last two of each are not encodings.
    const float ln2 = std::log(2.0f);
    // The second box starts at index 6, so the step between boxes has to come from the last dim of
    // the blob. With a fixed step of four, the 7s would be read as encodings.
    std::vector<float> encodings = {0, 0, 0, 0, 7, 7, 1, -2, 5 * ln2, 0, 7, 7};
    // Each anchor is centre y, centre x, height, width. The first spans 0.5 -/+ 0.1 in y and 0.4
    // -/+ 0.3 in x.
    std::vector<float> anchor_values = {0.5f, 0.4f, 0.2f, 0.6f, 0.5f, 0.5f, 0.4f, 0.2f};
    DetectionPostProcessLayerParam param = DecodeParam(2);
    DetectionPostProcessLayerResource resource = Anchors(anchor_values);
    std::vector<float> decoded(8, kDecodedUntouched);
    auto encoding_blob = WrapBlob(encodings.data(), {1, 2, 1, 6});
    auto decoded_blob = WrapBlob(decoded.data(), {2, 4, 1, 1});
    DecodeBoxes(&param, &resource, encoding_blob.get(), kScales, decoded_blob.get());

    // A zero encoding is the anchor itself, as corners (ymin, xmin, ymax, xmax).
    EXPECT_NEAR(decoded[0], 0.4f, 1e-6f);
    EXPECT_NEAR(decoded[1], 0.1f, 1e-6f);
    EXPECT_NEAR(decoded[2], 0.6f, 1e-6f);
    EXPECT_NEAR(decoded[3], 0.7f, 1e-6f);
    // Centre moved by 0.1 h and -0.2 w; height doubled, width kept.
    const float yc = 0.1f * 0.4f + 0.5f;
    const float xc = -0.2f * 0.2f + 0.5f;
    EXPECT_NEAR(decoded[4], yc - 0.4f, 1e-6f);
    EXPECT_NEAR(decoded[5], xc - 0.1f, 1e-6f);
    EXPECT_NEAR(decoded[6], yc + 0.4f, 1e-6f);
    EXPECT_NEAR(decoded[7], xc + 0.1f, 1e-6f);
}

TEST(DetectionPostProcessUtilsTest, DecodeBoxesRefusesModelDataThatReachesOutsideItsBuffers) {
    struct Case {
        const char* what;
        int num_anchors;
        int anchors_coord_num;
        // Length of the anchor buffer in floats, set apart from num_anchors so that a case can
        // make the two disagree: two anchors need 8 floats and one case supplies 7.
        int anchor_floats;
        DimsVector encoding_dims;
    };
    // The cases each break one condition and keep the rest in order. With five coordinates per
    // anchor, for example, the buffer has the full 10 floats, so only the record length is wrong.
    const Case cases[] = {
        {"box count differs from num_anchors", 3, 4, 12, {1, 2, 1, 4}},
        {"anchors shorter than num_anchors records", 2, 4, 7, {1, 2, 1, 4}},
        {"fewer than four values per box", 2, 4, 8, {1, 2, 1, 3}},
        {"anchors_coord_num other than 4", 2, 5, 10, {1, 2, 1, 4}},
        {"encodings shorter than their dims' box count", 2, 4, 8, {0, 2, 1, 4}},
    };
    for (const Case& c : cases) {
        std::vector<float> encodings(8, 0.0f);
        std::vector<float> anchor_values(c.anchor_floats, 0.5f);
        DetectionPostProcessLayerParam param = DecodeParam(c.num_anchors);
        param.anchors_coord_num = c.anchors_coord_num;
        DetectionPostProcessLayerResource resource = Anchors(anchor_values);
        std::vector<float> decoded(8, kDecodedUntouched);
        auto encoding_blob = WrapBlob(encodings.data(), c.encoding_dims);
        auto decoded_blob = WrapBlob(decoded.data(), {2, 4, 1, 1});
        DecodeBoxes(&param, &resource, encoding_blob.get(), kScales, decoded_blob.get());
        // The whole vector is compared, so a call that decoded the first box before noticing the
        // fault would fail too.
        EXPECT_EQ(decoded, std::vector<float>(8, kDecodedUntouched)) << c.what;
    }
}

// Decoded boxes and class scores in, the four detection outputs out; every
// output value starts as kDecodedUntouched.
struct FastNms {
    DetectionPostProcessLayerParam param;
    std::vector<float> boxes;
    std::vector<float> scores;
    int columns = 0;
    DimsVector score_dims;  // {1, boxes, 1, columns} when empty
    std::vector<float> out_boxes, out_classes, out_scores, out_count;

    FastNms(int max_detections, int max_classes, int num_classes, float score_threshold, float iou_threshold) {
        param.max_detections = max_detections;
        param.max_classes_per_detection = max_classes;
        param.num_classes = num_classes;
        param.nms_score_threshold = score_threshold;
        param.nms_iou_threshold = iou_threshold;
    }

    // boxes, scores and columns have to be set before this call, as the box count and the blob
    // dims are derived from them here. Each run resets the outputs to the marker.
    void Run() {
        const int num_boxes = static_cast<int>(boxes.size() / 4);
        // At least one entry is allocated, so the outputs have memory to write and to inspect even
        // when max_detections is 0.
        const int entries = std::max(param.max_detections * param.max_classes_per_detection, 1);
        out_boxes.assign(entries * 4, kDecodedUntouched);
        out_classes.assign(entries, kDecodedUntouched);
        out_scores.assign(entries, kDecodedUntouched);
        out_count.assign(1, kDecodedUntouched);
        auto box_blob = WrapBlob(boxes.data(), {num_boxes, 4, 1, 1});
        auto score_blob =
            WrapBlob(scores.data(), score_dims.empty() ? DimsVector{1, num_boxes, 1, columns} : score_dims);
        auto boxes_out = WrapBlob(out_boxes.data(), {1, entries, 4, 1});
        auto classes_out = WrapBlob(out_classes.data(), {1, entries, 1, 1});
        auto scores_out = WrapBlob(out_scores.data(), {1, entries, 1, 1});
        auto count_out = WrapBlob(out_count.data(), {1, 1, 1, 1});
        // The resource is null here: suppression has to work from the param and the blobs alone.
        NonMaxSuppressionMultiClassFastImpl(&param, nullptr, box_blob.get(), score_blob.get(), boxes_out.get(),
                                            classes_out.get(), scores_out.get(), count_out.get());
    }
};

TEST(DetectionPostProcessUtilsTest, EveryClassOfAKeptBoxBestFirstAfterTheLabelOffset) {
    // Three classes in four columns: the first column is never a class.
    FastNms nms(3, 3, 3, 0.0f, 0.5f);
    // One column more than num_classes gives a label offset of 1. The 0.99 and 0.95 in the first
    // column therefore count neither as scores nor for the order of the boxes.
    nms.columns = 4;
    nms.boxes = {0, 0, 1, 1, 2, 2, 3, 3};
    nms.scores = {0.99f, 0.2f, 0.7f, 0.5f, 0.95f, 0.6f, 0.1f, 0.3f};
    nms.Run();
    // Two boxes with three classes each fill 6 of the 3 * 3 = 9 entries.
    EXPECT_EQ(nms.out_count[0], 6.0f);
    // The entries past the detections are zero, whatever the memory held.
    EXPECT_EQ(nms.out_classes, (std::vector<float>{1, 2, 0, 0, 2, 1, 0, 0, 0}));
    EXPECT_EQ(nms.out_scores, (std::vector<float>{0.7f, 0.5f, 0.2f, 0.6f, 0.3f, 0.1f, 0, 0, 0}));
    // A box is written once for each of its classes, so entries 0 to 2 repeat the first box and
    // entry 3, at float 12, is where the second begins.
    EXPECT_EQ(std::vector<float>(nms.out_boxes.begin(), nms.out_boxes.begin() + 4), (std::vector<float>{0, 0, 1, 1}));
    EXPECT_EQ(std::vector<float>(nms.out_boxes.begin() + 12, nms.out_boxes.begin() + 16),
              (std::vector<float>{2, 2, 3, 3}));
    EXPECT_EQ(std::vector<float>(nms.out_boxes.begin() + 24, nms.out_boxes.end()), std::vector<float>(12, 0.0f));
}

TEST(DetectionPostProcessUtilsTest, OneClassPerBoxReportsTheLowerOfTiedClasses) {
    FastNms nms(1, 1, 4, 0.0f, 0.5f);
    // As many columns as classes means an offset of 0, so class numbers equal column numbers.
    // Classes 1 and 3 tie at 0.8.
    nms.columns = 4;
    nms.boxes = {0, 0, 1, 1};
    nms.scores = {0.4f, 0.8f, 0.1f, 0.8f};
    nms.Run();
    EXPECT_EQ(nms.out_count[0], 1.0f);
    EXPECT_EQ(nms.out_classes[0], 1.0f);
    EXPECT_EQ(nms.out_scores[0], 0.8f);
}

TEST(DetectionPostProcessUtilsTest, NothingKeptWritesTheCountAndZeros) {
    // max_detections 0, then a best score equal to the threshold.
    for (int max_detections : {0, 2}) {
        FastNms nms(max_detections, 1, 2, 0.5f, 0.5f);
        nms.columns = 2;
        nms.boxes = {0, 0, 1, 1};
        // The best score of 0.5 does not pass a threshold of 0.5; a candidate has to be strictly
        // above it.
        nms.scores = {0.5f, 0.25f};
        nms.Run();
        // A count of 0 means the call ran and found nothing. A refused call would leave the marker
        // here.
        EXPECT_EQ(nms.out_count[0], 0.0f) << max_detections;
        EXPECT_EQ(nms.out_classes[0], 0.0f);
        EXPECT_EQ(nms.out_boxes[0], 0.0f);
    }
}

TEST(DetectionPostProcessUtilsTest, FastSuppressionRefusesRecordsThatReachOutsideTheScores) {
    struct Case {
        const char* what;
        int max_classes;
        int num_classes;
        DimsVector score_dims;
    };
    // An empty score_dims stands for {1, 2, 1, 2}, two rows of two columns. Three classes would
    // then make the label offset 2 - 3 = -1, and a single row would leave the second box without
    // scores.
    const Case cases[] = {
        {"no class per detection", 0, 2, {}},
        {"no classes", 1, 0, {}},
        {"more classes than score columns", 1, 3, {}},
        {"fewer score rows than boxes", 1, 2, {1, 1, 1, 2}},
    };
    for (const Case& c : cases) {
        FastNms nms(2, c.max_classes, c.num_classes, 0.0f, 0.5f);
        nms.columns = 2;
        nms.score_dims = c.score_dims;
        nms.boxes = {0, 0, 1, 1, 2, 2, 3, 3};
        nms.scores = {0.9f, 0.8f, 0.7f, 0.6f};
        nms.Run();
        EXPECT_EQ(nms.out_count[0], kDecodedUntouched) << c.what;
        EXPECT_EQ(nms.out_classes[0], kDecodedUntouched) << c.what;
    }
}

TEST(DetectionPostProcessUtilsTest, SingleClassSuppression) {
    struct Case {
        const char* what;
        std::vector<float> boxes;
        std::vector<float> scores;
        int max_detections;
        float iou_threshold;
        float score_threshold;
        // Indexes of the surviving boxes, best score first, not in input order.
        std::vector<int> kept;
    };
    // A box is dropped when its IoU with a better kept box is above the threshold, not equal to
    // it. The half-height box overlaps the unit box by 0.5 out of a union of 1, so at 0.5 both
    // stay. Disjoint boxes stay even at a threshold of -1, although 0 is above it, so an IoU of
    // zero does not suppress. A NaN score fails the comparison with the score threshold and drops
    // out.
    const Case cases[] = {
        {"identical boxes below threshold 1", {0, 0, 1, 1, 0, 0, 1, 1}, {0.8f, 0.9f}, 5, 0.99f, 0.0f, {1}},
        {"identical boxes at threshold 1", {0, 0, 1, 1, 0, 0, 1, 1}, {0.8f, 0.9f}, 5, 1.0f, 0.0f, {1, 0}},
        {"swapped corners overlap as normalised", {0, 0, 1, 1, 1, 1, 0, 0}, {0.9f, 0.8f}, 5, 0.5f, 0.0f, {0}},
        {"IoU equal to the threshold keeps", {0, 0, 1, 1, 0, 0, 1, 0.5f}, {0.9f, 0.8f}, 5, 0.5f, 0.0f, {0, 1}},
        {"zero-area box never suppresses", {0.5f, 0.5f, 0.5f, 0.9f, 0, 0, 1, 1}, {0.9f, 0.8f}, 5, 0.0f, 0.0f, {0, 1}},
        {"zero-area box never suppressed", {0, 0, 1, 1, 0.5f, 0.5f, 0.5f, 0.9f}, {0.9f, 0.8f}, 5, 0.0f, 0.0f, {0, 1}},
        {"zero IoU with a negative threshold", {0, 0, 1, 1, 2, 2, 3, 3}, {0.9f, 0.8f}, 5, -1.0f, 0.0f, {0, 1}},
        {"score equal to the threshold", {0, 0, 1, 1, 2, 2, 3, 3}, {0.5f, 0.6f}, 5, 0.5f, 0.5f, {1}},
        {"NaN score is no candidate", {0, 0, 1, 1, 2, 2, 3, 3}, {NAN, 0.6f}, 5, 0.5f, 0.0f, {1}},
        {"at most max_detections", {0, 0, 1, 1, 2, 2, 3, 3}, {0.5f, 0.6f}, 1, 0.5f, 0.0f, {1}},
        {"max_detections 0", {0, 0, 1, 1}, {0.5f}, 0, 0.5f, 0.0f, {}},
    };
    for (const Case& c : cases) {
        std::vector<float> boxes = c.boxes;
        auto box_blob = WrapBlob(boxes.data(), {static_cast<int>(boxes.size() / 4), 4, 1, 1});
        std::vector<int> kept;
        // Scores are passed as a plain pointer with one value per box, so the number of boxes
        // comes from the blob's first dim.
        NonMaxSuppressionSingleClasssImpl(box_blob.get(), c.scores.data(), c.max_detections, c.iou_threshold,
                                          c.score_threshold, &kept);
        EXPECT_EQ(kept, c.kept) << c.what;
    }
}

TEST(DetectionPostProcessUtilsTest, BlobsAtOffsetsOfOneBlockActLikeSeparateBlobs) {
    // The second box moves by 0.5 / 10 * 0.2 = 0.01 from its anchor, giving 0.46 to 0.66 against
    // 0.4 to 0.6 for the first. Their IoU is about 0.32, well below the 0.9 threshold, so both are
    // kept.
    const std::vector<float> encodings = {0, 0, 0, 0, 0.5f, 0.5f, 0, 0};
    const std::vector<float> anchor_values = {0.5f, 0.5f, 0.2f, 0.2f, 0.55f, 0.55f, 0.2f, 0.2f};
    const std::vector<float> scores = {0.1f, 0.9f, 0.2f, 0.7f};
    DetectionPostProcessLayerParam param = DecodeParam(2);
    param.max_detections = 2;
    param.max_classes_per_detection = 1;
    param.num_classes = 2;
    param.nms_iou_threshold = 0.9f;
    DetectionPostProcessLayerResource resource = Anchors(anchor_values);

    // Separate blobs.
    std::vector<float> enc = encodings, sc = scores, decoded(8), out_boxes(8), out_classes(2), out_scores(2), count(1);
    auto e = WrapBlob(enc.data(), {1, 2, 1, 4});
    auto s = WrapBlob(sc.data(), {1, 2, 1, 2});
    auto d = WrapBlob(decoded.data(), {2, 4, 1, 1});
    auto ob = WrapBlob(out_boxes.data(), {1, 2, 4, 1});
    auto oc = WrapBlob(out_classes.data(), {1, 2, 1, 1});
    auto os = WrapBlob(out_scores.data(), {1, 2, 1, 1});
    auto n = WrapBlob(count.data(), {1, 1, 1, 1});
    DecodeBoxes(&param, &resource, e.get(), kScales, d.get());
    NonMaxSuppressionMultiClassFastImpl(&param, &resource, d.get(), s.get(), ob.get(), oc.get(), os.get(), n.get());
    // Checked before the comparison, because two runs that detect nothing would also agree with
    // each other.
    ASSERT_EQ(count[0], 2.0f);

    // The same blobs at offsets of one block.
    SharedBlock block;
    // The order of these calls fixes the indexes used below: 0 encodings, 1 scores, 2 decoded
    // boxes, 3 to 6 the box, class, score and count outputs.
    block.Add(encodings, {1, 2, 1, 4});
    block.Add(scores, {1, 2, 1, 2});
    block.Add(std::vector<float>(8, 0.0f), {2, 4, 1, 1});
    block.Add(std::vector<float>(8, 0.0f), {1, 2, 4, 1});
    block.Add(std::vector<float>(2, 0.0f), {1, 2, 1, 1});
    block.Add(std::vector<float>(2, 0.0f), {1, 2, 1, 1});
    block.Add(std::vector<float>(1, 0.0f), {1, 1, 1, 1});
    std::vector<Blob*> blobs = block.Blobs();
    // Decoding has to come first, as it fills blobs[2], which suppression then reads.
    DecodeBoxes(&param, &resource, blobs[0], kScales, blobs[2]);
    NonMaxSuppressionMultiClassFastImpl(&param, &resource, blobs[2], blobs[1], blobs[3], blobs[4], blobs[5], blobs[6]);

    EXPECT_EQ(block.Values(2), decoded);
    EXPECT_EQ(block.Values(3), out_boxes);
    EXPECT_EQ(block.Values(4), out_classes);
    EXPECT_EQ(block.Values(5), out_scores);
    EXPECT_EQ(block.Values(6), count);
    // The encodings must come through unchanged: code that ignored a blob's offset would write to
    // the start of the block, where they lie.
    EXPECT_EQ(block.Values(0), encodings);
    EXPECT_TRUE(block.GuardsIntact());
}

}  // namespace
}  // namespace krni
