/*
 * Greedy suppression, run separately for each batch and class. Scores above the threshold become
 * candidates, which are sorted and then accepted one by one unless they overlap an already
 * accepted box too much. Accepted boxes are appended as (batch, class, box) triples to one list,
 * and the output dims and data are written only after all classes are done, when the row count is
 * known.
 */
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "krn/core/macro.h"
#include "krn/utils/blob_data_utils.h"
#include "krn/utils/naive_compute/naive_detection.h"

namespace krni {

namespace {

// Extent of a box on both axes.
struct BoxSpan {
    float xmin;
    float ymin;
    float xmax;
    float ymax;

    // Negative when just one side is inverted, which a negative width or height in centre form can
    // cause; SuppressedBy rejects such boxes.
    float Area() const { return (xmax - xmin) * (ymax - ymin); }
};

// Centre and size (cx, cy, w, h), or two corners (y1, x1, y2, x2) in either order.
BoxSpan SpanOf(const float* box, bool center_point_box) {
    // Centre form (10, 20, 4, 6) becomes x 8 to 12 and y 17 to 23. Corner form (5, 8, 1, 2)
    // becomes x 2 to 8 and y 1 to 5, the minimum and maximum making the corner order irrelevant.
    if (center_point_box) {
        const float half_w = box[2] / 2.0f;
        const float half_h = box[3] / 2.0f;
        return {box[0] - half_w, box[1] - half_h, box[0] + half_w, box[1] + half_h};
    }
    return {std::min(box[1], box[3]), std::min(box[0], box[2]), std::max(box[1], box[3]), std::max(box[0], box[2])};
}

// Intersection over union, with equality to the threshold not suppressing. Two 2 x 2 boxes shifted
// by 1 along x share 2 of 6 units, about 0.33, so a threshold of 0.3 suppresses and 0.5 does not.
bool SuppressedBy(const BoxSpan& p, const BoxSpan& q, float iou_threshold) {
    const float x_start = std::max(p.xmin, q.xmin);
    const float x_end = std::min(p.xmax, q.xmax);
    // Boxes that merely touch count as disjoint. The negated form also returns here when either
    // bound is NaN.
    if (!(x_start < x_end)) {
        return false;
    }
    const float y_start = std::max(p.ymin, q.ymin);
    const float y_end = std::min(p.ymax, q.ymax);
    if (!(y_start < y_end)) {
        return false;
    }
    const float intersection = (x_end - x_start) * (y_end - y_start);
    const float area_p = p.Area();
    const float area_q = q.Area();
    if (intersection <= 0 || area_p <= 0 || area_q <= 0) {
        return false;
    }
    const float union_area = area_p + area_q - intersection;
    if (union_area <= 0) {
        return false;
    }
    return intersection / union_area > iou_threshold;
}

void SetOutputRows(Blob* output, int rows) {
    output->GetBlobDesc().dims = {rows, 3};
}

}  // namespace

void NaiveNonMaxSuppression(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs,
                            NonMaxSuppressionLayerParam* param, int capacity) {
    // Leaves the output dims as they were, whereas the later early returns set them to zero rows.
    if (!param || inputs.size() < 2 || outputs.empty()) {
        LOGE("non max suppression needs its record, two inputs and an output\n");
        return;
    }
    if (param->max_output_boxes_per_class <= 0) {
        SetOutputRows(outputs[0], 0);
        return;
    }
    const DimsVector& box_dims = inputs[0]->GetBlobDesc().dims;
    const DimsVector& score_dims = inputs[1]->GetBlobDesc().dims;
    // The stride test guarantees the four values that SpanOf reads per box.
    if (box_dims.size() < 3 || score_dims.size() < 3 || DimsVectorUtils::Count(box_dims, 2) < 4 ||
        BlobElementCount(inputs[0]) == 0 || BlobElementCount(inputs[1]) == 0) {
        LOGE("non max suppression needs boxes (batches, spatial, 4) and scores (batches, classes, spatial)\n");
        SetOutputRows(outputs[0], 0);
        return;
    }
    // Batches and boxes both inputs have; each input keeps its own strides.
    const int batches = std::min(box_dims[0], score_dims[0]);
    const int num_classes = score_dims[1];
    const int spatial = std::min(box_dims[1], score_dims[2]);
    // May exceed 4; the extra values of each box are stepped over.
    const int64_t box_stride = DimsVectorUtils::Count(box_dims, 2);
    const int64_t score_spatial = score_dims[2];

    const float* boxes = BlobData<const float>(inputs[0]);
    const float* scores = BlobData<const float>(inputs[1]);
    const bool center_point_box = param->center_point_box != 0;
    std::vector<int32_t> triples;
    std::vector<std::pair<float, int>> candidates;
    std::vector<BoxSpan> selected;
    for (int b = 0; b < batches; ++b) {
        const float* batch_boxes = boxes + static_cast<int64_t>(b) * box_dims[1] * box_stride;
        for (int c = 0; c < num_classes; ++c) {
            const float* class_scores = scores + (static_cast<int64_t>(b) * num_classes + c) * score_spatial;
            // The working vectors are reused to save allocations, so they must be emptied per
            // class, or boxes of one class would suppress those of another.
            candidates.clear();
            for (int i = 0; i < spatial; ++i) {
                // Strict, so a score equal to the threshold is dropped. NaN fails the comparison
                // too, which keeps the sort's ordering consistent.
                if (class_scores[i] > param->score_threshold) {
                    candidates.emplace_back(class_scores[i], i);
                }
            }
            // Best score first; the lower box index first among equals.
            std::sort(candidates.begin(), candidates.end(), [](const auto& x, const auto& y) {
                return x.first > y.first || (x.first == y.first && x.second < y.second);
            });
            selected.clear();
            for (const auto& candidate : candidates) {
                // The limit counts accepted boxes, not candidates examined.
                if (static_cast<int64_t>(selected.size()) >= param->max_output_boxes_per_class) {
                    break;
                }
                const BoxSpan span = SpanOf(batch_boxes + candidate.second * box_stride, center_point_box);
                // Only accepted boxes can suppress. If B overlaps A and C overlaps just B, with
                // scores falling from A to C, then B goes and C stays.
                const bool suppressed = std::any_of(selected.begin(), selected.end(), [&](const BoxSpan& kept) {
                    return SuppressedBy(span, kept, param->iou_threshold);
                });
                if (!suppressed) {
                    selected.push_back(span);
                    triples.insert(triples.end(), {b, c, candidate.second});
                }
            }
        }
    }

    // Three integers make a row. When a capacity cuts the count, the rows lost are the last ones,
    // from the highest batches and classes.
    int rows = static_cast<int>(triples.size() / 3);
    if (capacity >= 0 && rows > capacity) {
        LOGE("non max suppression exceeds its capacity of %d rows\n", capacity);
        rows = capacity;
    }
    SetOutputRows(outputs[0], rows);
    std::copy(triples.begin(), triples.begin() + static_cast<int64_t>(rows) * 3, BlobData<int32_t>(outputs[0]));
}

}  // namespace krni
