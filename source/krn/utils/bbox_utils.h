#ifndef KRN_UTILS_BBOX_UTILS_H_
#define KRN_UTILS_BBOX_UTILS_H_

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

// Box arithmetic of single-shot multibox detectors: geometry, coding against
// prior boxes and non-maximum suppression. The functions keep no state and
// return no status; the preconditions noted with each one are the caller's.

namespace krni {

// A box with per-field presence bits. Coordinates are normalised to the image
// unless a function says otherwise.
class NormalizedBBox {
public:
    NormalizedBBox() = default;
    NormalizedBBox(const NormalizedBBox&) = default;
    NormalizedBBox& operator=(const NormalizedBBox&) = default;
    virtual ~NormalizedBBox() { has_bits_ = 0; }

    float xmin() const { return xmin_; }
    float ymin() const { return ymin_; }
    float xmax() const { return xmax_; }
    float ymax() const { return ymax_; }
    int32_t label() const { return label_; }
    bool difficult() const { return difficult_; }
    float score() const { return score_; }
    float size() const { return size_; }

    void set_xmin(float v) { Set(&xmin_, v, kXmin); }
    void set_ymin(float v) { Set(&ymin_, v, kYmin); }
    void set_xmax(float v) { Set(&xmax_, v, kXmax); }
    void set_ymax(float v) { Set(&ymax_, v, kYmax); }
    void set_label(int32_t v) { Set(&label_, v, kLabel); }
    void set_difficult(bool v) { Set(&difficult_, v, kDifficult); }
    void set_score(float v) { Set(&score_, v, kScore); }
    void set_size(float v) { Set(&size_, v, kSize); }

    bool has_xmin() const { return has_bits_ & kXmin; }
    bool has_ymin() const { return has_bits_ & kYmin; }
    bool has_xmax() const { return has_bits_ & kXmax; }
    bool has_ymax() const { return has_bits_ & kYmax; }
    bool has_label() const { return has_bits_ & kLabel; }
    bool has_difficult() const { return has_bits_ & kDifficult; }
    bool has_score() const { return has_bits_ & kScore; }
    bool has_size() const { return has_bits_ & kSize; }

    void clear_size() {
        size_ = 0.0f;
        has_bits_ &= ~kSize;
    }

    // Bit 0 xmin, 1 ymin, 2 xmax, 3 ymax, 4 label, 5 difficult, 6 score, 7 size.
    uint32_t has_bits() const { return has_bits_; }

private:
    enum : uint32_t {
        kXmin = 1u << 0,
        kYmin = 1u << 1,
        kXmax = 1u << 2,
        kYmax = 1u << 3,
        kLabel = 1u << 4,
        kDifficult = 1u << 5,
        kScore = 1u << 6,
        kSize = 1u << 7,
    };

    template <typename T>
    void Set(T* field, T value, uint32_t bit) {
        *field = value;
        has_bits_ |= bit;
    }

    uint32_t has_bits_ = 0;
    float xmin_ = 0.0f;
    float ymin_ = 0.0f;
    float xmax_ = 0.0f;
    float ymax_ = 0.0f;
    int32_t label_ = 0;
    bool difficult_ = false;
    float score_ = 0.0f;
    float size_ = 0.0f;
};

enum PriorBoxParameter_CodeType : int {
    PriorBoxParameter_CodeType_CORNER = 1,       // corner offsets
    PriorBoxParameter_CodeType_CENTER_SIZE = 2,  // centre offsets and log sizes
    PriorBoxParameter_CodeType_CORNER_SIZE = 3,  // corner offsets scaled by the prior's size
};

// One image's boxes by label; label -1 holds locations shared by all classes.
typedef std::map<int, std::vector<NormalizedBBox>> LabelBBox;

template <typename T>
bool SortScorePairAscend(const std::pair<float, T>& a, const std::pair<float, T>& b) {
    return a.first < b.first;
}
template <typename T>
bool SortScorePairDescend(const std::pair<float, T>& a, const std::pair<float, T>& b) {
    return a.first > b.first;
}
bool SortBBoxAscend(const NormalizedBBox& a, const NormalizedBBox& b);
bool SortBBoxDescend(const NormalizedBBox& a, const NormalizedBBox& b);

// Area; 0 for an inverted box even when a size is stored, else the stored
// size, else the area from the corners (pixel boxes count both edges).
float BBoxSize(const NormalizedBBox& bbox, bool normalized = true);

NormalizedBBox UnitBBox();
void IntersectBBox(const NormalizedBBox& bbox1, const NormalizedBBox& bbox2, NormalizedBBox* intersect_bbox);
// clip_bbox may be &bbox.
void ClipBBox(const NormalizedBBox& bbox, NormalizedBBox* clip_bbox);
void ScaleBBox(const NormalizedBBox& bbox, int height, int width, NormalizedBBox* scale_bbox);
// bbox is given relative to src_bbox; writes it in src_bbox's frame.
void LocateBBox(const NormalizedBBox& src_bbox, const NormalizedBBox& bbox, NormalizedBBox* loc_bbox);
// Writes bbox relative to src_bbox, clipped; false (and nothing written) when
// they do not overlap, false too when the clipped projection is empty.
bool ProjectBBox(const NormalizedBBox& src_bbox, const NormalizedBBox& bbox, NormalizedBBox* proj_bbox);

float JaccardOverlap(const NormalizedBBox& bbox1, const NormalizedBBox& bbox2, bool normalized = true);
// Share of bbox1 covered by bbox2.
float BBoxCoverage(const NormalizedBBox& bbox1, const NormalizedBBox& bbox2);

// Code types 1 and 2; any other leaves encode_bbox untouched. Code type 1
// without the variance in the target needs four positive variances; code type
// 2 needs positive widths and heights of both boxes.
void EncodeBBox(const NormalizedBBox& prior_bbox, const std::vector<float>& prior_variance,
                PriorBoxParameter_CodeType code_type, bool encode_variance_in_target, const NormalizedBBox& bbox,
                NormalizedBBox* encode_bbox);
// Code types 1, 2 and 3; any other leaves decode_bbox untouched. Needs four
// variances when they are not in the target, and for code types 2 and 3 a
// prior of positive width and height.
void DecodeBBox(const NormalizedBBox& prior_bbox, const std::vector<float>& prior_variance,
                PriorBoxParameter_CodeType code_type, bool variance_encoded_in_target, bool clip_bbox,
                const NormalizedBBox& bbox, NormalizedBBox* decode_bbox);
// The three lists have one entry per prior.
void DecodeBBoxes(const std::vector<NormalizedBBox>& prior_bboxes,
                  const std::vector<std::vector<float>>& prior_variances, PriorBoxParameter_CodeType code_type,
                  bool variance_encoded_in_target, bool clip_bbox, const std::vector<NormalizedBBox>& bboxes,
                  std::vector<NormalizedBBox>* decode_bboxes);
// all_loc_preds holds num images. A label an image has no predictions for
// (other than the background) is left out of that image's output.
void DecodeBBoxesAll(const std::vector<LabelBBox>& all_loc_preds, const std::vector<NormalizedBBox>& prior_bboxes,
                     const std::vector<std::vector<float>>& prior_variances, int num, bool share_location,
                     int num_loc_classes, int background_label_id, PriorBoxParameter_CodeType code_type,
                     bool variance_encoded_in_target, bool clip, std::vector<LabelBBox>* all_decode_bboxes);
// Two-stage form: each image's first-stage predictions (label -1 of
// arm_loc_preds) first refine the priors. An image without them gets no boxes.
void CasRegDecodeBBoxesAll(const std::vector<LabelBBox>& all_loc_preds, const std::vector<NormalizedBBox>& prior_bboxes,
                           const std::vector<std::vector<float>>& prior_variances, int num, bool share_location,
                           int num_loc_classes, int background_label_id, PriorBoxParameter_CodeType code_type,
                           bool variance_encoded_in_target, bool clip, std::vector<LabelBBox>* all_decode_bboxes,
                           const std::vector<LabelBBox>& arm_loc_preds);

// Append (score, index) pairs, stable-sort the whole output by descending
// score and keep at most top_k (top_k < 0: all). scores and indices have the
// same length.
void GetTopKScoreIndex(const std::vector<float>& scores, const std::vector<int>& indices, int top_k,
                       std::vector<std::pair<float, int>>* score_index_vec);
// The same over (scores[i], i) with scores[i] strictly above threshold.
void GetMaxScoreIndex(const std::vector<float>& scores, float threshold, int top_k,
                      std::vector<std::pair<float, int>>* score_index_vec);

// Greedy suppression of at most top_k best boxes (top_k < 0: all); boxes of
// area below 1e-5 are dropped. With reuse_overlaps the caller's cache is read
// and filled. As many scores as boxes.
void ApplyNMS(const std::vector<NormalizedBBox>& bboxes, const std::vector<float>& scores, float threshold, int top_k,
              bool reuse_overlaps, std::map<int, std::map<int, float>>* overlaps, std::vector<int>* indices);
// Greedy suppression over a num x num matrix of overlap flags.
void ApplyNMS(const bool* overlapped, int num, std::vector<int>* indices);
// Candidates strictly above score_threshold, at most top_k of them; the
// overlap threshold shrinks by eta after each kept box while above 0.5.
void ApplyNMSFast(const std::vector<NormalizedBBox>& bboxes, const std::vector<float>& scores, float score_threshold,
                  float nms_threshold, float eta, int top_k, std::vector<int>* indices);

}  // namespace krni

#endif  // KRN_UTILS_BBOX_UTILS_H_
