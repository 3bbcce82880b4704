/*
 * Turns box encodings and class scores into a final list of detections.
 * DetectionPostProcessRefusal screens parameters and shapes; DecodeBoxes then combines encodings
 * with anchors into corner boxes, four floats each, which the suppression step reads.
 * NonMaxSuppressionMultiClassFastImpl ranks the classes of each box, passes only the best score
 * per box to NonMaxSuppressionSingleClasssImpl, and expands the surviving box indices into output
 * entries. Decoding must therefore come before suppression. The functions share no state beyond
 * the blobs and parameters passed in.
 */
#include "krn/utils/detection_post_process_utils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "krn/utils/blob_data_utils.h"

namespace krni {

namespace {

// Corner box of four floats, either corner first.
struct CornerBox {
    float ymin;
    float xmin;
    float ymax;
    float xmax;

    // Sorting each axis means a box with swapped corners still gets a non-negative area: {3, 4, 1,
    // 2} becomes ymin 1, xmin 2, ymax 3, xmax 4, area 4.
    explicit CornerBox(const float* v)
        : ymin(std::min(v[0], v[2])),
          xmin(std::min(v[1], v[3])),
          ymax(std::max(v[0], v[2])),
          xmax(std::max(v[1], v[3])) {}

    float Area() const { return (ymax - ymin) * (xmax - xmin); }
};

// 0 when either box has no positive area.
float IntersectionOverUnion(const float* boxes, int i, int j) {
    const CornerBox a(boxes + static_cast<int64_t>(i) * 4);
    const float area_a = a.Area();
    // With both areas required to be positive, the union used as divisor below cannot be zero.
    if (area_a <= 0) {
        return 0.0f;
    }
    const CornerBox b(boxes + static_cast<int64_t>(j) * 4);
    const float area_b = b.Area();
    if (area_b <= 0) {
        return 0.0f;
    }
    // Each side is clamped before multiplying, because two negative gaps would otherwise give a
    // positive overlap. Boxes {0, 0, 2, 2} and {1, 1, 3, 3} overlap by 1, giving 1 / (4 + 4 - 1),
    // about 0.14.
    const float inter = std::max(0.0f, std::min(a.ymax, b.ymax) - std::max(a.ymin, b.ymin)) *
                        std::max(0.0f, std::min(a.xmax, b.xmax) - std::max(a.xmin, b.xmin));
    return inter / (area_a + area_b - inter);
}

// Max-priority queue of (index, score) on a binary heap; among equal scores
// the pop order is whatever the sifts give.
class CandidateQueue {
public:
    bool empty() const { return heap_.empty(); }
    int top() const { return heap_.front().first; }

    // Appends at the end and lifts the entry while it beats its parent strictly; an equal score
    // stays below the one already there.
    void push(int index, float score) {
        heap_.emplace_back(index, score);
        size_t pos = heap_.size() - 1;
        while (pos > 0) {
            const size_t parent = (pos - 1) / 2;
            if (!(heap_[pos].second > heap_[parent].second)) {
                break;
            }
            std::swap(heap_[pos], heap_[parent]);
            pos = parent;
        }
    }

    // Needs a non-empty queue. The last entry replaces the root and sinks along the larger child
    // until both children are lower.
    void pop() {
        std::swap(heap_.front(), heap_.back());
        heap_.pop_back();
        const size_t size = heap_.size();
        size_t pos = 0;
        for (;;) {
            size_t child = 2 * pos + 1;
            if (child >= size) {
                break;
            }
            if (child + 1 < size && heap_[child + 1].second > heap_[child].second) {
                ++child;
            }
            // An equal child also moves up, unlike in push; changing either comparison changes
            // which of several equal boxes is examined first, and so which one survives
            // suppression.
            if (!(heap_[child].second >= heap_[pos].second)) {
                break;
            }
            std::swap(heap_[pos], heap_[child]);
            pos = child;
        }
    }

private:
    std::vector<std::pair<int, float>> heap_;
};

// Sift-down of a heap whose root is the lowest score: ties move the entry
// further down, so among equal scores the lower class ends up ranked first.
void SiftDownLowest(const float* row, int* classes, int pos, int len) {
    // The moving class is held aside while lower-scored children shift up, then written once into
    // the final gap. Only the first len entries count as heap.
    const int moving = classes[pos];
    for (;;) {
        int child = 2 * pos + 1;
        if (child >= len) {
            break;
        }
        if (child + 1 < len && row[classes[child]] > row[classes[child + 1]]) {
            ++child;
        }
        if (row[classes[child]] > row[moving]) {
            break;
        }
        classes[pos] = classes[child];
        pos = child;
    }
    classes[pos] = moving;
}

// Puts the k best of the n classes first, best first, by a heap of size k.
void RankTopClasses(const float* row, int* classes, int n, int k) {
    for (int c = 0; c < n; ++c) {
        classes[c] = c;
    }
    if (k >= 2) {
        for (int pos = (k - 2) / 2; pos >= 0; --pos) {
            SiftDownLowest(row, classes, pos, k);
        }
    }
    for (int j = k; j < n; ++j) {
        // The root is the weakest of the current k, so one comparison decides whether a later
        // class gets in; a tie leaves the earlier class in place.
        if (row[classes[j]] > row[classes[0]]) {
            std::swap(classes[0], classes[j]);
            SiftDownLowest(row, classes, 0, k);
        }
    }
    if (k >= 2) {
        // Moving the lowest remaining class to the end of a shrinking heap leaves the first k in
        // descending order.
        for (int len = k; len >= 2; --len) {
            std::swap(classes[0], classes[len - 1]);
            SiftDownLowest(row, classes, 0, len - 1);
        }
    }
}

}  // namespace

// Returns the reason of the first failed check, or null when the layer can be handled. The rank
// check has to precede the indexing of dims. Here the box count is dims[2] and the values per box
// dims[1], whereas DecodeBoxes reads them from dims[1] and dims[3].
const char* DetectionPostProcessRefusal(const DetectionPostProcessLayerParam& param,
                                        const DetectionPostProcessLayerResource* resource, const DimsVector& boxes,
                                        const DimsVector& scores) {
    if (param.use_regular_nms) {
        return "regular (per-class) suppression is not supported";
    }
    if (param.center_size_encoding.size() < 4) {
        return "the centre-size encoding holds fewer than four scales";
    }
    if (boxes.size() != 4 || scores.size() != 4) {
        return "box encodings and class scores must have 4 dims";
    }
    if (param.anchors_coord_num != 4) {
        return "anchors of other than four values are not supported";
    }
    if (boxes[2] != param.num_anchors || scores[2] != boxes[2]) {
        return "the inputs hold other than num_anchors boxes";
    }
    if (boxes[1] < 4) {
        return "box encodings hold fewer than four values per box";
    }
    // Four floats per anchor: 100 boxes need 1600 bytes. The product is taken in 64 bits so a
    // large count cannot wrap.
    if (!resource || resource->anchors_handle.GetBytesSize() < int64_t{boxes[2]} * 4 * int64_t{sizeof(float)}) {
        return "the anchors hold fewer than num_anchors records";
    }
    return nullptr;
}

// Returns without writing when an input does not fit. The caller provides four floats per box in
// decoded_boxes and non-zero scales, since they are divisors.
void DecodeBoxes(DetectionPostProcessLayerParam* param, DetectionPostProcessLayerResource* resource,
                 Blob* box_encodings, const CenterSizeEncoding& scale_values, Blob* decoded_boxes) {
    if (!param || !resource || !box_encodings || !decoded_boxes) {
        return;
    }
    const DimsVector& dims = box_encodings->GetBlobDesc().dims;
    if (dims.size() < 4) {
        return;
    }
    const int num_boxes = dims[1];
    const int box_coord_num = dims[3];
    const int64_t anchor_floats = resource->anchors_handle.GetBytesSize() / static_cast<int64_t>(sizeof(float));
    if (num_boxes != param->num_anchors || box_coord_num < 4 || param->anchors_coord_num != 4 ||
        anchor_floats < static_cast<int64_t>(num_boxes) * 4 ||
        BlobElementCount(box_encodings) < static_cast<int64_t>(num_boxes) * box_coord_num) {
        return;
    }

    const float* encodings = BlobData<float>(box_encodings);
    const float* anchors = resource->anchors_handle.data<float>();
    float* decoded = BlobData<float>(decoded_boxes);
    for (int i = 0; i < num_boxes; ++i) {
        // The stride is the full box_coord_num, so values after the fourth are skipped.
        const float* e = encodings + static_cast<int64_t>(i) * box_coord_num;
        const float* a = anchors + static_cast<int64_t>(i) * 4;
        // An anchor is centre y, centre x, height, width. With anchor {0.5, 0.5, 0.2, 0.4},
        // encoding {1, 0, 0, 0} and y scale 10, the centre is (0.52, 0.5), the half sizes 0.1 and
        // 0.2, and the box {0.42, 0.3, 0.62, 0.7}.
        const float ycenter = (e[0] / scale_values.y) * a[2] + a[0];
        const float xcenter = (e[1] / scale_values.x) * a[3] + a[1];
        const float half_h = (std::exp(e[2] / scale_values.h) * 0.5f) * a[2];
        const float half_w = (std::exp(e[3] / scale_values.w) * 0.5f) * a[3];
        float* out = decoded + static_cast<int64_t>(i) * 4;
        out[0] = ycenter - half_h;
        out[1] = xcenter - half_w;
        out[2] = ycenter + half_h;
        out[3] = xcenter + half_w;
    }
}

// Suppression runs once over all boxes, whatever their best class, so overlapping boxes of
// different classes compete. The box and score outputs need room for k entries per kept box, up to
// max_detections boxes; the early returns leave them untouched.
void NonMaxSuppressionMultiClassFastImpl(DetectionPostProcessLayerParam* param,
                                         DetectionPostProcessLayerResource* resource, Blob* decoded_boxes,
                                         Blob* class_scores, Blob* detection_boxes, Blob* detection_classes,
                                         Blob* detection_scores, Blob* detection_count) {
    if (!param || !decoded_boxes || !class_scores || !detection_boxes || !detection_classes || !detection_scores ||
        !detection_count) {
        return;
    }
    const DimsVector& box_dims = decoded_boxes->GetBlobDesc().dims;
    const DimsVector& score_dims = class_scores->GetBlobDesc().dims;
    if (box_dims.empty() || score_dims.size() < 4) {
        return;
    }
    const int num_boxes = std::max(box_dims[0], 0);
    const int columns = score_dims[3];
    const int num_classes = param->num_classes;
    if (param->max_classes_per_detection < 1 || num_classes < 1 || num_classes > columns ||
        BlobElementCount(class_scores) < static_cast<int64_t>(num_boxes) * columns) {
        return;
    }
    // Surplus leading columns are skipped: 91 columns with 90 classes give offset 1, and class 0
    // in the output is then column 1.
    const int label_offset = columns - num_classes;
    const int k = std::min(param->max_classes_per_detection, num_classes);

    const float* scores = BlobData<float>(class_scores);
    std::vector<float> best_scores(num_boxes);
    std::vector<int> ranked(static_cast<size_t>(num_boxes) * num_classes);
    for (int b = 0; b < num_boxes; ++b) {
        const float* row = scores + static_cast<int64_t>(b) * columns + label_offset;
        int* classes = ranked.data() + static_cast<int64_t>(b) * num_classes;
        RankTopClasses(row, classes, num_classes, k);
        best_scores[b] = row[classes[0]];
    }

    std::vector<int> kept;
    NonMaxSuppressionSingleClasssImpl(decoded_boxes, best_scores.data(), param->max_detections,
                                      param->nms_iou_threshold, param->nms_score_threshold, &kept);

    const float* boxes = BlobData<float>(decoded_boxes);
    float* out_boxes = BlobData<float>(detection_boxes);
    float* out_classes = BlobData<float>(detection_classes);
    float* out_scores = BlobData<float>(detection_scores);
    // Counts output entries, not boxes: 2 kept boxes with k = 3 end at 6.
    int64_t e = 0;
    for (int b : kept) {
        const float* row = scores + static_cast<int64_t>(b) * columns + label_offset;
        const int* classes = ranked.data() + static_cast<int64_t>(b) * num_classes;
        // The box is repeated for each of its k classes. Only the best score passed the threshold,
        // so the later entries may lie below it.
        for (int col = 0; col < k; ++col, ++e) {
            std::copy(boxes + static_cast<int64_t>(b) * 4, boxes + static_cast<int64_t>(b) * 4 + 4, out_boxes + e * 4);
            out_classes[e] = static_cast<float>(classes[col]);
            out_scores[e] = row[classes[col]];
        }
    }
    // The entries past the detections are zero, not what the memory held:
    // the outputs are the same at every forward.
    std::fill(out_boxes + e * 4, out_boxes + std::max(BlobElementCount(detection_boxes), e * 4), 0.0f);
    // The max keeps the end of the range from falling before its start.
    std::fill(out_classes + e, out_classes + std::max(BlobElementCount(detection_classes), e), 0.0f);
    std::fill(out_scores + e, out_scores + std::max(BlobElementCount(detection_scores), e), 0.0f);
    BlobData<float>(detection_count)[0] = static_cast<float>(e);
}

// Greedy suppression: boxes are taken in descending score and kept unless they overlap a kept one
// too much. Indices are appended to selected, and entries already there are neither compared nor
// counted towards the limit.
void NonMaxSuppressionSingleClasssImpl(Blob* decoded_boxes, const float* scores, int max_detections,
                                       float iou_threshold, float score_threshold, std::vector<int>* selected) {
    const DimsVector& dims = decoded_boxes->GetBlobDesc().dims;
    if (dims.empty()) {
        return;
    }
    const int num_boxes = std::max(dims[0], 0);
    const int output_size = std::min(max_detections, num_boxes);

    CandidateQueue queue;
    for (int i = 0; i < num_boxes; ++i) {
        // The strict comparison drops scores equal to the threshold, and NaN too, which would
        // break the heap order.
        if (scores[i] > score_threshold) {
            queue.push(i, scores[i]);
        }
    }

    const float* boxes = BlobData<float>(decoded_boxes);
    const size_t first = selected->size();
    while (!queue.empty() && static_cast<int64_t>(selected->size() - first) < output_size) {
        const int candidate = queue.top();
        queue.pop();
        bool keep = true;
        for (size_t j = selected->size(); j > first; --j) {
            const float iou = IntersectionOverUnion(boxes, candidate, (*selected)[j - 1]);
            // The zero test keeps disjoint or empty boxes even if the threshold is negative.
            if (iou != 0.0f && iou > iou_threshold) {
                keep = false;
                break;
            }
        }
        if (keep) {
            selected->push_back(candidate);
        }
    }
}

}  // namespace krni
