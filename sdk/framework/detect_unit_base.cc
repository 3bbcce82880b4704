/*
 * Finds boxes by letterboxing an image, running the network and decoding its outputs against a
 * grid of prior boxes. Detect drives the path: ResizePadInput makes the padded input and its
 * scale, Reshape follows a changed size, the pass fills the output buffers, and Postprocess
 * decodes them. Until its last step, boxes are fractions of the padded input. PriorCount and
 * GetNet1Priors must walk the levels alike, because outputs are matched to priors by position
 * alone.
 */
#include "sdk/framework/detect_unit_base.h"

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "sdk/foundation/detect_common_result.h"
#include "sdk/foundation/sdk_log.h"

namespace vqailib {

namespace {

// Strides of the four pyramid levels, the same in x and y.
constexpr int kStrides[4] = {4, 8, 16, 32};
// A multiple of 16, so the shorter side needs no padding. ResizePadInput repeats the value as the
// literal 96.0; both must change together.
constexpr int kShortSide = 96;
// Longest letterboxed side: a source of a more extreme aspect ratio would ask
// for an input of gigabytes.
constexpr double kMaxLongSide = 8192.0;
constexpr size_t kMaxCandidates = 1500;
constexpr float kOverlapThreshold = 0.3f;

// Columns and rows of the four levels for an input of width x height.
std::vector<std::vector<int>> PyramidSizes(int width, int height) {
    // Padded sides are multiples of 16 but not necessarily of 32, so the last level rounds up: a
    // width of 112 gives 28, 14, 7 and ceil(3.5) = 4 columns.
    return {{width / 4, height / 4},
            {width / 8, height / 8},
            {width / 16, height / 16},
            {static_cast<int>(std::ceil(width * 0.03125f)), static_cast<int>(std::ceil(height * 0.03125f))}};
}

float Overlap(const DetectItemBaseFrame& a, const DetectItemBaseFrame& b) {
    // Without the clamp, boxes apart on both axes would multiply two negative extents into a
    // positive area.
    const float iw = std::max(0.0f, std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x));
    const float ih = std::max(0.0f, std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y));
    const float inter = iw * ih;
    const float uni = a.w * a.h + b.w * b.h - inter;
    return inter / std::max(uni, 1e-6f);
}

}  // namespace

DetectUnitBase::DetectUnitBase() {
    // 0.0078431368: one unit below the single nearest to 1/127.5; pixels 0 to
    // 255 become -1 to about 1.
    input_convert_param_.scale.assign(4, 0x1.0101p-7f);
    input_convert_param_.bias.assign(4, -1.0f);
}

DetectUnitBase::~DetectUnitBase() = default;

// The longer side follows the aspect ratio, rounded to the nearest pixel, then is padded up. A 130
// x 100 source resizes to 125 x 96 and pads to 128 x 96, so the scale is (1.024, 1).
int DetectUnitBase::ResizePadInput(const cv::Mat& src, cv::Mat* dst, VQAIPoint2f* scale) {
    if (!dst || !scale || !src.data || src.rows <= 0 || src.cols <= 0 || src.dims == 0 || src.total() == 0 ||
        src.type() != CV_8UC4) {
        VQ_LOGE("input data error!\n");
        return -101;
    }
    double new_w = kShortSide;
    double new_h = kShortSide;
    if (src.rows < src.cols) {
        new_w = std::floor(src.cols * 96.0 / src.rows + 0.5);
    } else {
        new_h = std::floor(src.rows * 96.0 / src.cols + 0.5);
    }
    // Checked while still double, because converting a value beyond int's range is undefined; the
    // log line clamps for the same reason.
    if (new_w < 16 || new_h < 16 || new_w > kMaxLongSide || new_h > kMaxLongSide) {
        VQ_LOGE("input data error output %d %d!\n", static_cast<int>(std::min(new_w, kMaxLongSide + 1)),
                static_cast<int>(std::min(new_h, kMaxLongSide + 1)));
        return -101;
    }
    const int width = static_cast<int>(new_w);
    const int height = static_cast<int>(new_h);
    const int padded_w = static_cast<int>(std::ceil(width * 0.0625) * 16);
    const int padded_h = static_cast<int>(std::ceil(height * 0.0625) * 16);
    cv::Mat padded(padded_h, padded_w, CV_8UC4, cv::Scalar(128, 128, 128, 255));
    // A view into padded, not a copy: its size and type already match what cv::resize produces, so
    // the pixels land in padded itself.
    cv::Mat content = padded(cv::Rect(0, 0, width, height));
    cv::resize(src, content, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
    *dst = padded;
    scale->x = static_cast<float>(static_cast<double>(padded_w) / width);
    scale->y = static_cast<float>(static_cast<double>(padded_h) / height);
    return 0;
}

// Offsets count twice per cell because x and y draw from the same list. The levels skipped here
// must be those that give no priors in GetNet1Priors, or Postprocess would size its buffers
// wrongly.
size_t DetectUnitBase::PriorCount(int width, int height) const {
    const auto maps = PyramidSizes(width, height);
    size_t count = 0;
    for (size_t l = 0; l < maps.size(); ++l) {
        if (l >= prior_aspect_ratios_.size() || l >= prior_center_offsets_.size() || l >= prior_sizes_.size() ||
            maps[l][0] <= 0 || maps[l][1] <= 0) {
            continue;
        }
        const size_t offsets = prior_center_offsets_[l].size();
        count += static_cast<size_t>(maps[l][0]) * maps[l][1] * offsets * offsets * prior_sizes_[l].size() *
                 prior_aspect_ratios_[l].size();
    }
    return count;
}

// The loop nesting fixes each prior's index, and Postprocess pairs prior k with the k-th group of
// output values. Reordering the loops would attach deltas to the wrong priors.
void DetectUnitBase::GetNet1Priors(const std::vector<std::vector<int>>& feature_maps,
                                   const std::vector<int>& image_size, std::vector<float>* priors) {
    if (prior_aspect_ratios_.empty() || !priors || priors->empty() || feature_maps.empty() || image_size.size() < 2) {
        return;
    }
    const float image_w = static_cast<float>(image_size[0]);
    const float image_h = static_cast<float>(image_size[1]);
    const size_t levels = std::min<size_t>(feature_maps.size(), 4);
    size_t p = 0;
    for (size_t l = 0; l < levels; ++l) {
        if (feature_maps[l].size() < 2 || l >= prior_aspect_ratios_.size() || l >= prior_center_offsets_.size() ||
            l >= prior_sizes_.size()) {
            continue;
        }
        // The fractional grid extent, not the column count: an input 112 wide has 3.5 cells at
        // stride 32 although four columns are walked, so with no offset the last centre is 3.5 /
        // 3.5 = 1.
        const float fw = image_w / kStrides[l];
        const float fh = image_h / kStrides[l];
        for (int i = 0; i < feature_maps[l][1]; ++i) {
            for (int j = 0; j < feature_maps[l][0]; ++j) {
                for (float ox : prior_center_offsets_[l]) {
                    for (float oy : prior_center_offsets_[l]) {
                        for (float s : prior_sizes_[l]) {
                            for (float r : prior_aspect_ratios_[l]) {
                                if (p + 4 > priors->size()) {
                                    return;
                                }
                                float* prior = priors->data() + p;
                                prior[0] = std::clamp((ox + (j + 0.5f)) / fw, 0.0f, 1.0f);
                                prior[1] = std::clamp((oy + (i + 0.5f)) / fh, 0.0f, 1.0f);
                                // The ratio is height over width at constant area: size 32 with
                                // ratio 4 gives 16 x 64 input pixels, before the clamp.
                                prior[2] = std::clamp(s / image_w / std::sqrt(r), 0.0f, 1.0f);
                                prior[3] = std::clamp(s / image_h * std::sqrt(r), 0.0f, 1.0f);
                                p += 4;
                            }
                        }
                    }
                }
            }
        }
    }
}

void DetectUnitBase::SuppressOverlaps(std::vector<DetectItemBaseFrame> candidates,
                                      std::vector<DetectItemBaseFrame>* kept) {
    if (!kept) {
        return;
    }
    kept->clear();
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const DetectItemBaseFrame& a, const DetectItemBaseFrame& b) { return a.confidence > b.confidence; });
    if (candidates.size() > kMaxCandidates) {
        candidates.resize(kMaxCandidates);
    }
    std::vector<bool> suppressed(candidates.size(), false);
    for (size_t i = 0; i < candidates.size(); ++i) {
        // A suppressed box suppresses nothing itself: if A removes B, a C that overlaps B but not
        // A is still kept.
        if (suppressed[i]) {
            continue;
        }
        kept->push_back(candidates[i]);
        for (size_t j = i + 1; j < candidates.size(); ++j) {
            if (!suppressed[j] && Overlap(candidates[i], candidates[j]) > kOverlapThreshold) {
                suppressed[j] = true;
            }
        }
    }
}

int DetectUnitBase::Postprocess(std::vector<DetectItemBaseFrame>* boxes, const cv::Size& image_size,
                                VQAIPoint2f scale) {
    if (!boxes) {
        return -102;
    }
    boxes->clear();
    // Scores are the first output in name order, boxes the second.
    if (output_blobs_.size() < 2) {
        return -102;
    }
    const auto score_entry = output_buffers_.find(output_blobs_.begin()->first);
    const auto box_entry = output_buffers_.find(std::next(output_blobs_.begin())->first);
    if (score_entry == output_buffers_.end() || box_entry == output_buffers_.end()) {
        return -102;
    }
    const std::vector<float>& scores = score_entry->second;
    const std::vector<float>& deltas = box_entry->second;

    const int width = input_shape_[3];
    const int height = input_shape_[2];
    const size_t count = PriorCount(width, height);
    // Exact sizes are required because the loops below index both buffers up to count without
    // further checks.
    if (deltas.size() != 4 * count || scores.size() != 2 * count) {
        return -102;
    }
    // Must be sized before the call: GetNet1Priors fills existing storage and returns at once on
    // an empty vector.
    priors_.assign(4 * count, 0.0f);
    decoded_boxes_.resize(4 * count);
    GetNet1Priors(PyramidSizes(width, height), {width, height}, &priors_);

    for (size_t k = 0; k < count; ++k) {
        const float* d = deltas.data() + 4 * k;
        const float* prior = priors_.data() + 4 * k;
        // Centre deltas count in tenths of the prior's size; size deltas are exponents scaled by
        // 0.2. Prior (0.5, 0.5, 0.2, 0.2) with deltas (1, 0, 0, 0) gives centre x 0.52 and width
        // 0.2, so the box spans 0.42 to 0.62.
        const float cx = d[0] * 0.1f * prior[2] + prior[0];
        const float cy = d[1] * 0.1f * prior[3] + prior[1];
        const float w = std::exp(d[2] * 0.2f) * prior[2];
        const float h = std::exp(d[3] * 0.2f) * prior[3];
        float* box = decoded_boxes_.data() + 4 * k;
        box[0] = cx - w * 0.5f;
        box[1] = cy - h * 0.5f;
        box[2] = w + box[0];
        box[3] = h + box[1];
    }

    std::vector<DetectItemBaseFrame> candidates;
    for (size_t j = 0; j < count; ++j) {
        const float score = scores[2 * j + 1];
        // A NaN score fails this comparison too, which keeps it out of the sort, whose ordering it
        // would break.
        if (score > score_threshold_) {
            const float* box = decoded_boxes_.data() + 4 * j;
            candidates.push_back(DetectItemBaseFrame{box[0], box[1], box[2] - box[0], box[3] - box[1], score});
        }
    }
    SuppressOverlaps(std::move(candidates), boxes);
    // Cut after suppression, so overlapping duplicates do not use up the few places.
    if (boxes->size() > max_detections_) {
        boxes->resize(static_cast<size_t>(max_detections_));
    }
    for (DetectItemBaseFrame& box : *boxes) {
        // The scale turns a fraction of the padded input into one of the resized content, and the
        // source size turns that into pixels. For the 130 x 100 source, x = 0.5 becomes 0.5 *
        // 1.024 * 130 = 66.56.
        box.x = box.x * scale.x * image_size.width;
        box.y = box.y * scale.y * image_size.height;
        box.w = box.w * scale.x * image_size.width;
        box.h = box.h * scale.y * image_size.height;
    }
    return 0;
}

int DetectUnitBase::Detect(const cv::Mat& image, std::vector<DetectItemBaseFrame>* boxes) {
    if (!boxes) {
        return -101;
    }
    boxes->clear();
    if (input_blobs_.empty() || !instance_) {
        return -30;
    }
    VQAIPoint2f scale{1.0f, 1.0f};
    const cv::Size image_size(image.cols, image.rows);
    cv::Mat padded;
    int code = ResizePadInput(image, &padded, &scale);
    if (code != 0) {
        VQ_LOGE("ResizePadInput error:%d\n", code);
        return code;
    }
    // Has to precede the pass so that the network input matches the padded image; a source that
    // letterboxes to the current size skips it.
    if (padded.rows != first_input_dims_[2] || padded.cols != first_input_dims_[3]) {
        code = Reshape("", padded.cols, padded.rows, 0, 1);
        if (code != 0) {
            return code;
        }
    }
    ForwardBaseMulti({{FirstInputName(), padded.data}}, &code);
    if (code != 0) {
        return code;
    }
    if (output_buffers_.empty()) {
        return -102;
    }
    return Postprocess(boxes, image_size, scale);
}

int DetectUnitBase::Forward(const cv::Mat& image, VQDetectCommonResultStruct* result) {
    if (!result) {
        return -101;
    }
    std::vector<DetectItemBaseFrame> boxes;
    const int code = Detect(image, &boxes);
    // Runs on failure as well: Detect leaves boxes empty then, so the old items are dropped.
    result->items.resize(boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        result->items[i].frame = boxes[i];
    }
    return code;
}

}  // namespace vqailib
