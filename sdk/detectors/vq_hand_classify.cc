/*
 * Turns the scores of a hand box into a gesture label that stays steady from frame to frame.
 * Forward classifies the box in item->frame; postprocess picks the top score and, with smoothing
 * on, smooths confident frames and repeats the remembered label for the others. smooth_cache_,
 * remembered_index_ and miss_count_ carry that state between calls and are cleared together.
 */
#include "sdk/detectors/vq_hand_classify.h"

#include <algorithm>

#include "sdk/foundation/detect_common_item_params.h"
#include "sdk/framework/region_utils.h"

namespace vqailib {

namespace {

constexpr float kGestureAcceptScore = 0.97f;
constexpr float kGestureStrictScore = 0.999f;
constexpr float kGestureMinScore = 0.5f;
// Misses counted before the smoothing state is forgotten.
constexpr int kGestureMaxMisses = 11;

}  // namespace

VQHandClassify::VQHandClassify(unsigned class_count, const std::vector<std::string>& labels)
    : ClassifyMat(class_count, labels) {}

VQHandClassify::~VQHandClassify() = default;

int VQHandClassify::Forward(const cv::Mat& frame, VQDetectCommonItemParams* item) {
    if (item == nullptr) {
        return -101;
    }
    const int code =
        classify(frame, TruncateToInt(item->frame.x), TruncateToInt(item->frame.y), TruncateToInt(item->frame.w),
                 TruncateToInt(item->frame.h), &item->index, &item->classifyConfidence);
    if (code == 0) {
        item->classifyName = GetClassifyNameWithIndex(item->index);
    }
    return code;
}

int VQHandClassify::postprocess(const std::vector<float>& scores, int count, float* confidence, int* index) {
    // Clamped to the scores present: 5 scores with count 8 give 5, and a count below 1 takes the
    // full vector.
    const int n = static_cast<int>(count < 1 ? scores.size() : std::min(scores.size(), static_cast<size_t>(count)));
    float best = 0.0f;
    int best_index = 0;
    argmax(scores, n, &best, &best_index);
    float decided = best;
    int decided_index = best_index;
    if (smooth_frame_count_ > 0) {
        const bool strict = best_index == kOthersIndex || best_index == kBlankIndex;
        // A score of 0.98 is enough for most labels, but kOthersIndex and kBlankIndex need more
        // than 0.999. An accepted frame is judged by its smoothed scores, so best is replaced too
        // for the minimum test below.
        if (best > (strict ? kGestureStrictScore : kGestureAcceptScore)) {
            std::vector<float> mean(scores.begin(), scores.begin() + n);
            SmoothConfidenceValue(&mean, n, &smooth_cache_);
            argmax(mean, n, &decided, &decided_index);
            remembered_index_ = decided_index;
            best = decided;
        } else {
            // The confidence remains this frame's: 0.8 for label 4 with label 2 remembered gives 2
            // and 0.8. At 0.4 the default index replaces the remembered one.
            decided_index = remembered_index_;
        }
    }
    if (best < kGestureMinScore) {
        decided_index = default_index_;
    }
    if (confidence != nullptr) {
        *confidence = decided;
    }
    if (index != nullptr) {
        *index = decided_index;
    }
    return 0;
}

void VQHandClassify::SetSmoothCachedFrameCount(int n) {
    smooth_frame_count_ = n;
    CleanupCachedData();
}

void VQHandClassify::ResetSmoothCachedValues() {
    // Starting from zero, eleven calls only count; the twelfth clears the state.
    if (miss_count_ < kGestureMaxMisses) {
        ++miss_count_;
        return;
    }
    CleanupCachedData();
}

void VQHandClassify::CleanupCachedData() {
    remembered_index_ = kBlankIndex;
    miss_count_ = 0;
    smooth_cache_.clear();
}

}  // namespace vqailib
