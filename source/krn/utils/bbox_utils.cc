/*
 * Decodes predicted boxes against prior boxes, measures how boxes overlap, and picks the survivors
 * by greedy suppression. Both whole-batch decoders go through DecodeLabels, which walks images and
 * labels and hands each list to DecodeBBoxes and then DecodeBBox. Suppression ranks candidates by
 * score or takes them in index order, and returns indices into the caller's list, not boxes. Boxes
 * may carry a stored size that BBoxSize prefers to the corners, so code that moves the corners of
 * a box with a size has to refresh it before the area is read.
 */
#include "krn/utils/bbox_utils.h"

#include <algorithm>
#include <cmath>

namespace krni {

namespace {

// Boxes of a smaller area are never kept by the greedy suppression.
constexpr double kMinKeptArea = 1e-5;

// NaN passes through unchanged, since both comparisons with it are false.
float Clamp01(float v) {
    return std::max(std::min(v, 1.0f), 0.0f);
}

void SetCorners(float xmin, float ymin, float xmax, float ymax, NormalizedBBox* bbox) {
    bbox->set_xmin(xmin);
    bbox->set_ymin(ymin);
    bbox->set_xmax(xmax);
    bbox->set_ymax(ymax);
}

// Replaces any stored size by the area of the box's corners.
void RecomputeSize(bool normalized, NormalizedBBox* bbox) {
    // BBoxSize returns a stored size as it is, so without this clear the old area would be written
    // straight back.
    bbox->clear_size();
    bbox->set_size(BBoxSize(*bbox, normalized));
}

// Stable, so equal scores keep their order; top_k < 0 keeps all.
void SortAndKeepTopK(int top_k, std::vector<std::pair<float, int>>* score_index_vec) {
    std::stable_sort(score_index_vec->begin(), score_index_vec->end(), SortScorePairDescend<int>);
    if (top_k >= 0 && static_cast<int>(score_index_vec->size()) > top_k) {
        score_index_vec->resize(top_k);
    }
}

// A miss leaves *overlap untouched and adds no row, so a caller can go on to try the pair in the
// other order.
bool FindOverlap(const std::map<int, std::map<int, float>>& overlaps, int i, int j, float* overlap) {
    const auto row = overlaps.find(i);
    if (row == overlaps.end()) {
        return false;
    }
    const auto hit = row->second.find(j);
    if (hit == row->second.end()) {
        return false;
    }
    *overlap = hit->second;
    return true;
}

// Decodes every label of every image against the priors of that image.
template <typename PriorsOf>
void DecodeLabels(const std::vector<LabelBBox>& all_loc_preds, const std::vector<std::vector<float>>& prior_variances,
                  int num, bool share_location, int num_loc_classes, int background_label_id,
                  PriorBoxParameter_CodeType code_type, bool variance_encoded_in_target, bool clip,
                  std::vector<LabelBBox>* all_decode_bboxes, PriorsOf priors_of) {
    all_decode_bboxes->clear();
    // A negative num would turn into a huge unsigned size, hence the floor at 0.
    all_decode_bboxes->resize(std::max(num, 0));
    for (int i = 0; i < num; ++i) {
        const std::vector<NormalizedBBox>* priors = priors_of(i);
        if (!priors) {
            // The image keeps an empty map, so the result at position i still belongs to image i.
            continue;
        }
        const LabelBBox& loc_preds = all_loc_preds[i];
        LabelBBox& decode_bboxes = (*all_decode_bboxes)[i];
        for (int c = 0; c < num_loc_classes; ++c) {
            // Shared predictions are filed under label -1, so a background_label_id of -1 skips
            // them.
            const int label = share_location ? -1 : c;
            if (label == background_label_id) {
                continue;
            }
            const auto preds = loc_preds.find(label);
            if (preds == loc_preds.end()) {
                // A label without predictions gets no entry in the result, rather than an empty
                // list.
                continue;
            }
            DecodeBBoxes(*priors, prior_variances, code_type, variance_encoded_in_target, clip, preds->second,
                         &decode_bboxes[label]);
        }
    }
}

}  // namespace

bool SortBBoxAscend(const NormalizedBBox& a, const NormalizedBBox& b) {
    return a.score() < b.score();
}

bool SortBBoxDescend(const NormalizedBBox& a, const NormalizedBBox& b) {
    return a.score() > b.score();
}

// An inverted box has area 0 even if it stores a size; otherwise a stored size wins over both the
// corners and `normalized`. Without one, a box 9 wide and 4 high gives 36 when normalized, and 10
// * 5 = 50 when the corners are pixel positions that count as inside.
float BBoxSize(const NormalizedBBox& bbox, bool normalized) {
    if (bbox.xmax() < bbox.xmin() || bbox.ymax() < bbox.ymin()) {
        return 0.0f;
    }
    if (bbox.has_size()) {
        return bbox.size();
    }
    const float width = bbox.xmax() - bbox.xmin();
    const float height = bbox.ymax() - bbox.ymin();
    return normalized ? width * height : (width + 1) * (height + 1);
}

NormalizedBBox UnitBBox() {
    NormalizedBBox unit;
    SetCorners(0.0f, 0.0f, 1.0f, 1.0f, &unit);
    return unit;
}

void IntersectBBox(const NormalizedBBox& bbox1, const NormalizedBBox& bbox2, NormalizedBBox* intersect_bbox) {
    // The tests are strict, so boxes that merely touch count as meeting and give a box of zero
    // width or height at the shared edge, not the all-zero box.
    if (bbox2.xmin() > bbox1.xmax() || bbox2.xmax() < bbox1.xmin() || bbox2.ymin() > bbox1.ymax() ||
        bbox2.ymax() < bbox1.ymin()) {
        SetCorners(0.0f, 0.0f, 0.0f, 0.0f, intersect_bbox);
        return;
    }
    SetCorners(std::max(bbox1.xmin(), bbox2.xmin()), std::max(bbox1.ymin(), bbox2.ymin()),
               std::min(bbox1.xmax(), bbox2.xmax()), std::min(bbox1.ymax(), bbox2.ymax()), intersect_bbox);
}

// Works in place, as ProjectBBox and DecodeBBox use it, because all four corners are computed
// before one is written. The size is taken after clamping: (-0.2, 0.1, 0.5, 1.3) becomes (0, 0.1,
// 0.5, 1) with size 0.5 * 0.9 = 0.45.
void ClipBBox(const NormalizedBBox& bbox, NormalizedBBox* clip_bbox) {
    const bool difficult = bbox.difficult();
    SetCorners(Clamp01(bbox.xmin()), Clamp01(bbox.ymin()), Clamp01(bbox.xmax()), Clamp01(bbox.ymax()), clip_bbox);
    RecomputeSize(true, clip_bbox);
    clip_bbox->set_difficult(difficult);
}

void ScaleBBox(const NormalizedBBox& bbox, int height, int width, NormalizedBBox* scale_bbox) {
    const bool difficult = bbox.difficult();
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    SetCorners(bbox.xmin() * w, bbox.ymin() * h, bbox.xmax() * w, bbox.ymax() * h, scale_bbox);
    // Unless both dimensions are at most 1, the result is in pixels and its size uses the +1 rule:
    // (0, 0, 0.5, 0.5) at height 100 and width 200 becomes (0, 0, 100, 50) with size 101 * 51 =
    // 5151.
    RecomputeSize(width <= 1 && height <= 1, scale_bbox);
    scale_bbox->set_difficult(difficult);
}

// Maps a box given relative to src_bbox into the frame src_bbox is in, the reverse of ProjectBBox
// without its clipping. With src_bbox spanning x 0.2 to 0.6, a relative xmin of 0.5 lands at 0.2 +
// 0.5 * 0.4 = 0.4.
void LocateBBox(const NormalizedBBox& src_bbox, const NormalizedBBox& bbox, NormalizedBBox* loc_bbox) {
    const float w = src_bbox.xmax() - src_bbox.xmin();
    const float h = src_bbox.ymax() - src_bbox.ymin();
    const bool difficult = bbox.difficult();
    SetCorners(src_bbox.xmin() + bbox.xmin() * w, src_bbox.ymin() + bbox.ymin() * h, src_bbox.xmin() + bbox.xmax() * w,
               src_bbox.ymin() + bbox.ymax() * h, loc_bbox);
    loc_bbox->set_difficult(difficult);
}

// Expresses bbox in coordinates where src_bbox is the unit square, then cuts off what sticks out.
// With src_bbox spanning x 0.2 to 0.6, a box from 0.5 to 0.8 maps to 0.75 to 1.5 and is clipped to
// 0.75 to 1.
bool ProjectBBox(const NormalizedBBox& src_bbox, const NormalizedBBox& bbox, NormalizedBBox* proj_bbox) {
    // Unlike in IntersectBBox, touching edges count as apart here; proj_bbox is then left as it
    // was.
    if (bbox.xmin() >= src_bbox.xmax() || bbox.xmax() <= src_bbox.xmin() || bbox.ymin() >= src_bbox.ymax() ||
        bbox.ymax() <= src_bbox.ymin()) {
        return false;
    }
    const float w = src_bbox.xmax() - src_bbox.xmin();
    const float h = src_bbox.ymax() - src_bbox.ymin();
    const bool difficult = bbox.difficult();
    SetCorners((bbox.xmin() - src_bbox.xmin()) / w, (bbox.ymin() - src_bbox.ymin()) / h,
               (bbox.xmax() - src_bbox.xmin()) / w, (bbox.ymax() - src_bbox.ymin()) / h, proj_bbox);
    proj_bbox->set_difficult(difficult);
    ClipBBox(*proj_bbox, proj_bbox);
    // A box of zero width or height inside src_bbox passes the first test and ends here with
    // false, although proj_bbox has been written.
    return BBoxSize(*proj_bbox) > 0;
}

// Intersection over union, with both box areas taken from BBoxSize and so from stored sizes where
// present. Normalized boxes (0, 0, 0.5, 1) and (0.25, 0, 0.75, 1) share 0.25 of a union of 0.75,
// which gives 1/3.
float JaccardOverlap(const NormalizedBBox& bbox1, const NormalizedBBox& bbox2, bool normalized) {
    NormalizedBBox intersect_bbox;
    IntersectBBox(bbox1, bbox2, &intersect_bbox);
    float width = intersect_bbox.xmax() - intersect_bbox.xmin();
    float height = intersect_bbox.ymax() - intersect_bbox.ymin();
    // BBoxSize adds 1 to each side of pixel boxes, so the intersection must do the same to be in
    // the same units.
    if (!normalized) {
        width += 1;
        height += 1;
    }
    // For normalized boxes this also keeps two boxes without area from dividing 0 by 0.
    if (width > 0 && height > 0) {
        const float intersect_size = width * height;
        return intersect_size / (BBoxSize(bbox1, normalized) + BBoxSize(bbox2, normalized) - intersect_size);
    }
    return 0.0f;
}

// The share of bbox1 that bbox2 covers, so the order of the arguments matters: (0, 0, 0.5, 1)
// against the unit box gives 1, the reverse gives 0.5.
float BBoxCoverage(const NormalizedBBox& bbox1, const NormalizedBBox& bbox2) {
    NormalizedBBox intersect_bbox;
    IntersectBBox(bbox1, bbox2, &intersect_bbox);
    const float intersect_size = BBoxSize(intersect_bbox);
    if (intersect_size > 0) {
        return intersect_size / BBoxSize(bbox1);
    }
    return 0.0f;
}

// Turns a box into offsets from its prior, stored in the corner fields of encode_bbox, and
// DecodeBBox with the same settings reverses it. Code types other than CORNER and CENTER_SIZE
// leave encode_bbox unchanged. prior_variance needs four entries unless encode_variance_in_target
// is set.
void EncodeBBox(const NormalizedBBox& prior_bbox, const std::vector<float>& prior_variance,
                PriorBoxParameter_CodeType code_type, bool encode_variance_in_target, const NormalizedBBox& bbox,
                NormalizedBBox* encode_bbox) {
    const NormalizedBBox& p = prior_bbox;
    const NormalizedBBox& b = bbox;
    float xmin, ymin, xmax, ymax;
    if (code_type == PriorBoxParameter_CodeType_CORNER) {
        xmin = b.xmin() - p.xmin();
        ymin = b.ymin() - p.ymin();
        xmax = b.xmax() - p.xmax();
        ymax = b.ymax() - p.ymax();
    } else if (code_type == PriorBoxParameter_CodeType_CENTER_SIZE) {
        const float pw = p.xmax() - p.xmin();
        const float ph = p.ymax() - p.ymin();
        const float pcx = (p.xmin() + p.xmax()) * 0.5f;
        const float pcy = (p.ymin() + p.ymax()) * 0.5f;
        const float bw = b.xmax() - b.xmin();
        const float bh = b.ymax() - b.ymin();
        const float bcx = (b.xmin() + b.xmax()) * 0.5f;
        const float bcy = (b.ymin() + b.ymax()) * 0.5f;
        // Centre shifts are measured in prior widths and heights, and sizes as log ratios, so both
        // boxes need positive sides. A prior spanning x 0.2 to 0.6 and a box from 0.4 to 0.8 give
        // (0.6 - 0.4) / 0.4 = 0.5 and log(1) = 0; a variance of 0.1 then raises the 0.5 to 5.
        xmin = (bcx - pcx) / pw;
        ymin = (bcy - pcy) / ph;
        xmax = std::log(bw / pw);
        ymax = std::log(bh / ph);
    } else {
        return;
    }
    if (!encode_variance_in_target) {
        xmin /= prior_variance[0];
        ymin /= prior_variance[1];
        xmax /= prior_variance[2];
        ymax /= prior_variance[3];
    }
    SetCorners(xmin, ymin, xmax, ymax, encode_bbox);
}

void DecodeBBox(const NormalizedBBox& prior_bbox, const std::vector<float>& prior_variance,
                PriorBoxParameter_CodeType code_type, bool variance_encoded_in_target, bool clip_bbox,
                const NormalizedBBox& bbox, NormalizedBBox* decode_bbox) {
    const NormalizedBBox& p = prior_bbox;
    // The prediction with its variances applied.
    float e[4] = {bbox.xmin(), bbox.ymin(), bbox.xmax(), bbox.ymax()};
    // Undoes the division in EncodeBBox; with variance_encoded_in_target the variances are not
    // read at all.
    if (!variance_encoded_in_target) {
        for (int i = 0; i < 4; ++i) {
            e[i] = prior_variance[i] * e[i];
        }
    }
    const float pw = p.xmax() - p.xmin();
    const float ph = p.ymax() - p.ymin();
    float xmin, ymin, xmax, ymax;
    if (code_type == PriorBoxParameter_CodeType_CORNER) {
        xmin = p.xmin() + e[0];
        ymin = p.ymin() + e[1];
        xmax = p.xmax() + e[2];
        ymax = p.ymax() + e[3];
    } else if (code_type == PriorBoxParameter_CodeType_CENTER_SIZE) {
        const float pcx = (p.xmin() + p.xmax()) * 0.5f;
        const float pcy = (p.ymin() + p.ymax()) * 0.5f;
        // For a prior spanning x 0.2 to 0.6, a predicted 5 with variance 0.1 is e[0] = 0.5, so cx
        // = 0.5 * 0.4 + 0.4 = 0.6; e[2] = 0 gives w = 0.4, and the box spans 0.4 to 0.8.
        const float cx = e[0] * pw + pcx;
        const float cy = e[1] * ph + pcy;
        const float w = std::exp(e[2]) * pw;
        const float h = std::exp(e[3]) * ph;
        xmin = cx - w * 0.5f;
        ymin = cy - h * 0.5f;
        xmax = cx + w * 0.5f;
        ymax = cy + h * 0.5f;
    } else if (code_type == PriorBoxParameter_CodeType_CORNER_SIZE) {
        // Like CORNER, but the offsets are fractions of the prior's sides: with x from 0.2 to 0.6,
        // e[0] = 0.25 moves xmin to 0.3.
        xmin = p.xmin() + e[0] * pw;
        ymin = p.ymin() + e[1] * ph;
        xmax = p.xmax() + e[2] * pw;
        ymax = p.ymax() + e[3] * ph;
    } else {
        // An unhandled code type leaves decode_bbox as it came in; DecodeBBoxes then still appends
        // its default box, which keeps the positions aligned.
        return;
    }
    SetCorners(xmin, ymin, xmax, ymax, decode_bbox);
    // Stores the area so that later BBoxSize calls reuse it; ClipBBox stores it anew when it
    // changes the corners.
    RecomputeSize(true, decode_bbox);
    if (clip_bbox) {
        ClipBBox(*decode_bbox, decode_bbox);
    }
}

void DecodeBBoxes(const std::vector<NormalizedBBox>& prior_bboxes,
                  const std::vector<std::vector<float>>& prior_variances, PriorBoxParameter_CodeType code_type,
                  bool variance_encoded_in_target, bool clip_bbox, const std::vector<NormalizedBBox>& bboxes,
                  std::vector<NormalizedBBox>* decode_bboxes) {
    // Boxes, priors and variances are paired by index, so both prior lists need at least
    // bboxes.size() entries. Since the output is cleared first, it must not be the same vector as
    // one of the inputs.
    decode_bboxes->clear();
    decode_bboxes->reserve(bboxes.size());
    for (size_t i = 0; i < bboxes.size(); ++i) {
        NormalizedBBox decode_bbox;
        DecodeBBox(prior_bboxes[i], prior_variances[i], code_type, variance_encoded_in_target, clip_bbox, bboxes[i],
                   &decode_bbox);
        decode_bboxes->push_back(decode_bbox);
    }
}

void DecodeBBoxesAll(const std::vector<LabelBBox>& all_loc_preds, const std::vector<NormalizedBBox>& prior_bboxes,
                     const std::vector<std::vector<float>>& prior_variances, int num, bool share_location,
                     int num_loc_classes, int background_label_id, PriorBoxParameter_CodeType code_type,
                     bool variance_encoded_in_target, bool clip, std::vector<LabelBBox>* all_decode_bboxes) {
    // Every image uses the same prior list, so the callback ignores the image index and never
    // returns null.
    DecodeLabels(all_loc_preds, prior_variances, num, share_location, num_loc_classes, background_label_id, code_type,
                 variance_encoded_in_target, clip, all_decode_bboxes, [&](int) { return &prior_bboxes; });
}

void CasRegDecodeBBoxesAll(const std::vector<LabelBBox>& all_loc_preds, const std::vector<NormalizedBBox>& prior_bboxes,
                           const std::vector<std::vector<float>>& prior_variances, int num, bool share_location,
                           int num_loc_classes, int background_label_id, PriorBoxParameter_CodeType code_type,
                           bool variance_encoded_in_target, bool clip, std::vector<LabelBBox>* all_decode_bboxes,
                           const std::vector<LabelBBox>& arm_loc_preds) {
    // One buffer serves all images: refine overwrites it for each image and returns its address,
    // and DecodeLabels finishes with it before asking for the next. It lives outside the lambda so
    // that the pointer stays valid.
    std::vector<NormalizedBBox> refined_priors;
    auto refine = [&](int i) -> const std::vector<NormalizedBBox>* {
        const auto arm = arm_loc_preds[i].find(-1);
        if (arm == arm_loc_preds[i].end()) {
            // Without first-stage predictions under label -1 there is nothing to refine, and
            // DecodeLabels leaves this image's map empty.
            return nullptr;
        }
        // The first stage decodes the original priors into refined ones, always without clipping;
        // `clip` applies to the second stage, which decodes against these with the same variances.
        DecodeBBoxes(prior_bboxes, prior_variances, code_type, variance_encoded_in_target, false, arm->second,
                     &refined_priors);
        return &refined_priors;
    };
    DecodeLabels(all_loc_preds, prior_variances, num, share_location, num_loc_classes, background_label_id, code_type,
                 variance_encoded_in_target, clip, all_decode_bboxes, refine);
}

void GetTopKScoreIndex(const std::vector<float>& scores, const std::vector<int>& indices, int top_k,
                       std::vector<std::pair<float, int>>* score_index_vec) {
    // Appends without clearing, so pairs already in the vector are ranked along with the new ones.
    // `indices` must be at least as long as `scores`.
    for (size_t i = 0; i < scores.size(); ++i) {
        score_index_vec->emplace_back(scores[i], indices[i]);
    }
    SortAndKeepTopK(top_k, score_index_vec);
}

void GetMaxScoreIndex(const std::vector<float>& scores, float threshold, int top_k,
                      std::vector<std::pair<float, int>>* score_index_vec) {
    for (size_t i = 0; i < scores.size(); ++i) {
        // A score equal to the threshold is left out, and so is NaN. The cut to top_k comes
        // afterwards: scores {0.3, 0.9, 0.6} with threshold 0.3 and top_k 1 leave the pair (0.9,
        // 1).
        if (scores[i] > threshold) {
            score_index_vec->emplace_back(scores[i], static_cast<int>(i));
        }
    }
    SortAndKeepTopK(top_k, score_index_vec);
}

void ApplyNMS(const std::vector<NormalizedBBox>& bboxes, const std::vector<float>& scores, float threshold, int top_k,
              bool reuse_overlaps, std::map<int, std::map<int, float>>* overlaps, std::vector<int>* indices) {
    std::vector<int> all_indices(bboxes.size());
    for (size_t i = 0; i < all_indices.size(); ++i) {
        all_indices[i] = static_cast<int>(i);
    }
    std::vector<std::pair<float, int>> candidates;
    // top_k limits the candidates before suppression, so fewer boxes may come back: with top_k 2
    // and the two best boxes overlapping heavily, one is returned and the third is never looked
    // at.
    GetTopKScoreIndex(scores, all_indices, top_k, &candidates);
    // The cache is keyed by box index, so reuse across calls, say for another set of scores, needs
    // the same boxes in the same order.
    const bool use_cache = reuse_overlaps && overlaps;

    indices->clear();
    // candidates[head, end) are still open; survivors are compacted in place.
    size_t head = 0;
    size_t end = candidates.size();
    while (head < end) {
        const int best_idx = candidates[head++].second;
        const NormalizedBBox& best_bbox = bboxes[best_idx];
        if (BBoxSize(best_bbox) < kMinKeptArea) {
            // Too small a box is neither kept nor allowed to suppress others.
            continue;
        }
        indices->push_back(best_idx);
        if (top_k >= 0 && static_cast<int>(indices->size()) >= top_k) {
            break;
        }
        // `kept` never passes `i`, so no unread candidate is overwritten, and the score order
        // survives. With head 1, end 4 and the candidate in slot 1 suppressed, slots 2 and 3 move
        // to 1 and 2 and end becomes 3.
        size_t kept = head;
        for (size_t i = head; i < end; ++i) {
            const int cur_idx = candidates[i].second;
            const NormalizedBBox& cur_bbox = bboxes[cur_idx];
            if (BBoxSize(cur_bbox) < kMinKeptArea) {
                continue;
            }
            float overlap = 0.0f;
            // Overlap is symmetric, so an entry stored under either order of the pair will do.
            const bool cached = use_cache && (FindOverlap(*overlaps, best_idx, cur_idx, &overlap) ||
                                              FindOverlap(*overlaps, cur_idx, best_idx, &overlap));
            if (!cached) {
                overlap = JaccardOverlap(best_bbox, cur_bbox);
                if (use_cache) {
                    (*overlaps)[best_idx][cur_idx] = overlap;
                }
            }
            // An overlap equal to the threshold survives, and so does NaN, which ApplyNMSFast
            // treats the other way.
            if (!(overlap > threshold)) {
                candidates[kept++] = candidates[i];
            }
        }
        end = kept;
    }
}

// Suppression from a ready-made num x num table, with a row for the kept box and a column for the
// later one. Lower indices win, so the caller must have ordered the boxes best first; entries on
// or below the diagonal are not read. If 0 overlaps 1 and 1 overlaps 2, but 0 not 2, the result is
// {0, 2}, because a dropped box suppresses nothing.
void ApplyNMS(const bool* overlapped, int num, std::vector<int>* indices) {
    indices->clear();
    if (num <= 0) {
        return;
    }
    std::vector<int> candidates(num);
    for (int i = 0; i < num; ++i) {
        candidates[i] = i;
    }
    size_t head = 0;
    size_t end = candidates.size();
    while (head < end) {
        const int best = candidates[head++];
        indices->push_back(best);
        size_t kept = head;
        for (size_t i = head; i < end; ++i) {
            const int cur = candidates[i];
            // The cast makes the product size_t: with num 50000, row 49999 starts at 2499950000,
            // beyond a 32-bit int.
            if (!overlapped[static_cast<size_t>(best) * num + cur]) {
                candidates[kept++] = cur;
            }
        }
        end = kept;
    }
}

// Tests each candidate, best score first, against the boxes kept so far, so the work grows with
// the survivors. There is no minimum area here, and top_k limits the candidates that pass
// score_threshold, before suppression.
void ApplyNMSFast(const std::vector<NormalizedBBox>& bboxes, const std::vector<float>& scores, float score_threshold,
                  float nms_threshold, float eta, int top_k, std::vector<int>* indices) {
    std::vector<std::pair<float, int>> candidates;
    GetMaxScoreIndex(scores, score_threshold, top_k, &candidates);

    float adaptive_threshold = nms_threshold;
    indices->clear();
    for (const auto& candidate : candidates) {
        const int idx = candidate.second;
        bool keep = true;
        for (int kept_idx : *indices) {
            // A NaN overlap fails this test as well.
            if (!(JaccardOverlap(bboxes[idx], bboxes[kept_idx]) <= adaptive_threshold)) {
                keep = false;
                break;
            }
        }
        if (keep) {
            indices->push_back(idx);
            // Each kept box tightens the limit for later candidates until it is no longer above
            // 0.5. From 0.7 with eta 0.9 it goes 0.63, 0.567, 0.5103, 0.459 and then stays; an eta
            // of 1 or more keeps it fixed.
            if (eta < 1 && adaptive_threshold > 0.5f) {
                adaptive_threshold *= eta;
            }
        }
    }
}

}  // namespace krni
