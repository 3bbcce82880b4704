#include "krn/utils/naive_compute/naive_detection.h"

#include <gtest/gtest.h>

#include <vector>

#include "krn/utils/wrapped_blob.h"

namespace krni {
namespace {

constexpr float kDetectionUntouched = 99.0f;

// Three disjoint priors, shared zero locations (each box decodes to its
// prior), classes 0 (background), 1 and 2.
struct DetectionOutputCase {
    DetectionOutputLayerParam param;
    int num = 1;
    std::vector<float> conf;      // per image: priors x classes
    std::vector<float> arm_conf;  // per image: priors x (background, object); empty for three inputs
    DimsVector conf_dims;         // from num, priors and classes when empty
    Status status;                // of the last Run
    std::vector<float> priors = {0.0f, 0.0f, 0.1f, 0.1f, 0.2f, 0.2f, 0.3f, 0.3f, 0.4f, 0.4f, 0.5f, 0.5f,
                                 0.1f, 0.1f, 0.2f, 0.2f, 0.1f, 0.1f, 0.2f, 0.2f, 0.1f, 0.1f, 0.2f, 0.2f};

    DetectionOutputCase() {
        param.num_classes = 3;
        param.share_location = true;
        param.background_label_id = 0;
        param.code_type = 2;
        param.keep_top_k = -1;
        param.confidence_threshold = 0.5f;
        param.nms_threshold = 0.45f;
        param.top_k = 10;
        param.eta = 1.0f;
    }

    // Output rows of room_rows, every blob at an offset of one block; returns
    // the output values and leaves the dims in out_dims.
    std::vector<float> Run(int room_rows, int capacity = -1, DimsVector* out_dims = nullptr) {
        SharedBlock block;
        block.Add(std::vector<float>(num * 3 * 4, 0.0f), {num, 12, 1, 1});
        block.Add(conf, conf_dims.empty() ? DimsVector{num, 9, 1, 1} : conf_dims);
        block.Add(priors, {1, 2, 12, 1});
        block.Add(std::vector<float>(room_rows * 7, kDetectionUntouched), {1, 1, room_rows, 7});
        block.Add(arm_conf, {num, 6, 1, 1});
        std::vector<Blob*> blobs = block.Blobs();
        std::vector<Blob*> inputs = {blobs[0], blobs[1], blobs[2]};
        if (!arm_conf.empty()) {
            inputs.push_back(blobs[4]);
        }
        status = NaiveDetectionOutput(inputs, {blobs[3]}, &param, capacity);
        EXPECT_TRUE(block.GuardsIntact());
        EXPECT_EQ(block.Values(1), conf);
        if (out_dims) {
            *out_dims = blobs[3]->GetBlobDesc().dims;
        }
        return block.Values(3);
    }
};

std::vector<float> Rows(const std::vector<float>& values, int rows) {
    return std::vector<float>(values.begin(), values.begin() + rows * 7);
}

// Scores: prior 0 class 1 (.9), prior 1 class 2 (.8), prior 2 both (.6, .7).
const std::vector<float> kScores = {0.0f, 0.9f, 0.1f, 0.0f, 0.2f, 0.8f, 0.0f, 0.6f, 0.7f};
const std::vector<float> kRow0 = {0, 1, 0.9f, 0.0f, 0.0f, 0.1f, 0.1f};
const std::vector<float> kRow1 = {0, 1, 0.6f, 0.4f, 0.4f, 0.5f, 0.5f};
const std::vector<float> kRow2 = {0, 2, 0.8f, 0.2f, 0.2f, 0.3f, 0.3f};
const std::vector<float> kRow3 = {0, 2, 0.7f, 0.4f, 0.4f, 0.5f, 0.5f};

// The first rows of out, value by value.
void ExpectRows(const std::vector<float>& out, const std::vector<float>& expected) {
    ASSERT_GE(out.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_FLOAT_EQ(out[i], expected[i]) << "value " << i;
    }
}

std::vector<float> Concat(std::initializer_list<std::vector<float>> rows) {
    std::vector<float> all;
    for (const auto& row : rows) all.insert(all.end(), row.begin(), row.end());
    return all;
}

TEST(NaiveDetectionTest, DetectionOutputRowsPerLabelAndKeepTopK) {
    struct Case {
        int keep_top_k;
        std::vector<float> rows;
    };
    const Case cases[] = {
        {-1, Concat({kRow0, kRow1, kRow2, kRow3})},
        {4, Concat({kRow0, kRow1, kRow2, kRow3})},
        {2, Concat({kRow0, kRow2})},
    };
    for (const Case& c : cases) {
        DetectionOutputCase det;
        det.param.keep_top_k = c.keep_top_k;
        det.conf = kScores;
        DimsVector dims;
        const std::vector<float> out = det.Run(6, -1, &dims);
        const int rows = static_cast<int>(c.rows.size() / 7);
        EXPECT_EQ(dims, (DimsVector{1, 1, rows, 7})) << c.keep_top_k;
        SCOPED_TRACE(c.keep_top_k);
        ExpectRows(out, c.rows);
    }
}

TEST(NaiveDetectionTest, FirstStageObjectnessBelowOneTenthMakesBackground) {
    DetectionOutputCase det;
    det.conf = kScores;
    det.arm_conf = {0.95f, 0.05f, 0.0f, 1.0f, 0.0f, 1.0f};
    DimsVector dims;
    const std::vector<float> out = det.Run(6, -1, &dims);
    EXPECT_EQ(dims[2], 3);
    ExpectRows(out, Concat({kRow1, kRow2, kRow3}));
}

TEST(NaiveDetectionTest, NothingKeptWritesOnePlaceholderRowPerImage) {
    DetectionOutputCase det;
    det.num = 2;
    det.conf.assign(18, 0.1f);
    DimsVector dims;
    const std::vector<float> out = det.Run(4, -1, &dims);
    EXPECT_EQ(dims, (DimsVector{1, 1, 2, 7}));
    EXPECT_EQ(Rows(out, 2), (std::vector<float>{0, -1, -1, -1, -1, -1, -1, 1, -1, -1, -1, -1, -1, -1}));
    // Rows past the new shape were cleared.
    EXPECT_EQ(std::vector<float>(out.begin() + 14, out.end()), std::vector<float>(14, 0.0f));
}

TEST(NaiveDetectionTest, DetectionOutputStopsAtItsCapacity) {
    // Two placeholder rows and four detections, each into room for fewer.
    DetectionOutputCase empty;
    empty.num = 2;
    empty.conf.assign(18, 0.1f);
    DimsVector dims;
    std::vector<float> out = empty.Run(1, 1, &dims);
    EXPECT_EQ(dims[2], 1);
    EXPECT_EQ(out, (std::vector<float>{0, -1, -1, -1, -1, -1, -1}));

    DetectionOutputCase full;
    full.conf = kScores;
    out = full.Run(3, 3, &dims);
    EXPECT_EQ(dims[2], 3);
    ExpectRows(out, Concat({kRow0, kRow1, kRow2}));
}

TEST(NaiveDetectionTest, DetectionOutputRefusesInputsShorterThanTheirLayouts) {
    // Confidences for two of the three priors; then per-class locations
    // (three classes of four values per prior) over shared-location data.
    DetectionOutputCase det;
    det.conf = kScores;
    det.conf_dims = {1, 6, 1, 1};
    DimsVector dims;
    EXPECT_EQ(det.Run(2, -1, &dims), std::vector<float>(14, kDetectionUntouched));
    EXPECT_EQ(dims, (DimsVector{1, 1, 2, 7}));
    EXPECT_EQ(det.status, KRNERR_PARAM_ERR);
    EXPECT_EQ(det.status.message(), "DetectionOutputLayer inputs hold fewer values than their layouts address");

    DetectionOutputCase wide;
    wide.conf.assign(18, 0.1f);
    wide.param.share_location = false;  // 3 x 4 location values per prior
    EXPECT_EQ(wide.Run(2, -1, &dims), std::vector<float>(14, kDetectionUntouched));
    EXPECT_EQ(wide.status.message(), "DetectionOutputLayer inputs hold fewer values than their layouts address");
}

// Boxes (batches, spatial, 4) and scores (batches, classes, spatial) in, int32
// triples out, all at offsets of one block.
struct NmsCase {
    NonMaxSuppressionLayerParam param;
    std::vector<float> boxes;
    DimsVector box_dims;
    std::vector<float> scores;
    DimsVector score_dims;

    std::vector<int32_t> Run(int room_rows, int capacity = -1, DimsVector* out_dims = nullptr) {
        SharedBlock block;
        block.Add(boxes, box_dims);
        block.Add(scores, score_dims);
        block.Add(std::vector<float>(room_rows * 3, 0.0f), {room_rows, 3});
        std::vector<Blob*> blobs = block.Blobs();
        NaiveNonMaxSuppression({blobs[0], blobs[1]}, {blobs[2]}, &param, capacity);
        EXPECT_TRUE(block.GuardsIntact());
        EXPECT_EQ(block.Values(0), boxes);
        const DimsVector dims = blobs[2]->GetBlobDesc().dims;
        if (out_dims) {
            *out_dims = dims;
        }
        std::vector<int32_t> triples = block.Ints(2);
        triples.resize(dims[0] * 3);
        return triples;
    }
};

NmsCase TwoClassCase() {
    NmsCase nms;
    nms.param.max_output_boxes_per_class = 10;
    nms.param.iou_threshold = 0.5f;
    nms.param.score_threshold = 0.5f;
    // Boxes 0 and 1 overlap (IoU 0.81); box 2 is apart. Corners as (y1, x1, y2, x2).
    nms.boxes = {0, 0, 1, 1, 0, 0, 0.9f, 0.9f, 5, 5, 6, 6};
    nms.box_dims = {1, 3, 4};
    // Class 0: box 1 best; class 1: box 2 at exactly the threshold, boxes 0 and 1 tied.
    nms.scores = {0.6f, 0.9f, 0.7f, 0.8f, 0.8f, 0.5f};
    nms.score_dims = {1, 2, 3};
    return nms;
}

TEST(NaiveDetectionTest, NonMaxSuppressionPerClassWithEqualScoresInIndexOrder) {
    NmsCase nms = TwoClassCase();
    DimsVector dims;
    EXPECT_EQ(nms.Run(6, -1, &dims), (std::vector<int32_t>{0, 0, 1, 0, 0, 2, 0, 1, 0}));
    EXPECT_EQ(dims, (DimsVector{3, 3}));

    // Corners in the other order, and the same boxes as centre and size.
    NmsCase swapped = TwoClassCase();
    swapped.boxes = {1, 1, 0, 0, 0.9f, 0.9f, 0, 0, 6, 6, 5, 5};
    EXPECT_EQ(swapped.Run(6), (std::vector<int32_t>{0, 0, 1, 0, 0, 2, 0, 1, 0}));
    NmsCase centred = TwoClassCase();
    centred.param.center_point_box = 1;
    centred.boxes = {0.5f, 0.5f, 1, 1, 0.45f, 0.45f, 0.9f, 0.9f, 5.5f, 5.5f, 1, 1};
    EXPECT_EQ(centred.Run(6), (std::vector<int32_t>{0, 0, 1, 0, 0, 2, 0, 1, 0}));
}

TEST(NaiveDetectionTest, NonMaxSuppressionLimitsAndCapacity) {
    NmsCase none = TwoClassCase();
    none.param.max_output_boxes_per_class = 0;
    DimsVector dims;
    EXPECT_TRUE(none.Run(6, -1, &dims).empty());
    EXPECT_EQ(dims, (DimsVector{0, 3}));

    NmsCase one = TwoClassCase();
    one.param.max_output_boxes_per_class = 1;
    EXPECT_EQ(one.Run(6), (std::vector<int32_t>{0, 0, 1, 0, 1, 0}));

    NmsCase small = TwoClassCase();
    EXPECT_EQ(small.Run(2, 2, &dims), (std::vector<int32_t>{0, 0, 1, 0, 0, 2}));
    EXPECT_EQ(dims, (DimsVector{2, 3}));
}

TEST(NaiveDetectionTest, NonMaxSuppressionReadsOnlyTheBoxesBothInputsHave) {
    // Scores for four boxes, boxes for three: the fourth score has no box.
    NmsCase nms = TwoClassCase();
    nms.scores = {0.6f, 0.9f, 0.7f, 0.99f, 0.8f, 0.8f, 0.5f, 0.99f};
    nms.score_dims = {1, 2, 4};
    EXPECT_EQ(nms.Run(6), (std::vector<int32_t>{0, 0, 1, 0, 0, 2, 0, 1, 0}));
}

}  // namespace
}  // namespace krni
