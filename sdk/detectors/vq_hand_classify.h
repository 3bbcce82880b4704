#ifndef SDK_DETECTORS_VQ_HAND_CLASSIFY_H_
#define SDK_DETECTORS_VQ_HAND_CLASSIFY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/framework/classify_mat.h"

namespace vqailib {

// Gesture of a hand box. A gesture is only taken on a very confident frame
// (above 0.97; above 0.999 for "OTHERS" (12) and the blank class 13), whose
// scores are averaged with the last such frames; unsure frames keep the
// gesture remembered last. The remembered gesture starts at 13 (blank).
class VQHandClassify : public ClassifyMat {
public:
    static constexpr int kOthersIndex = 12;
    static constexpr int kBlankIndex = 13;

    VQHandClassify(unsigned class_count, const std::vector<std::string>& labels);
    ~VQHandClassify() override;

    // Classifies the item's box (truncated, clamped to the frame) into its
    // index, classifyConfidence and, on success, classifyName. -410 (item
    // untouched) for a box under 20 px, -401 (index -1) when the pass gives
    // no scores; -101 for a null item or a frame that is not 8-bit BGRA, -33
    // before Init. At most class-count scores are read.
    int Forward(const cv::Mat& frame, VQDetectCommonItemParams* item) override;
    using ClassifyMat::Forward;

    // The decision above on the first `count` scores (all when count < 1).
    // Without a smoothing window it is the plain best class. Either way a
    // best score under 0.5 gives -1. Returns 0.
    int postprocess(const std::vector<float>& scores, int count, float* confidence, int* index) override;

    // Window n, blank remembered gesture, no misses, empty cache.
    void SetSmoothCachedFrameCount(int n) override;
    // Counts a lost hand; the twelfth call since the last reset forgets the
    // cache and the remembered gesture.
    void ResetSmoothCachedValues() override;
    // Forgets the cache, the misses and the remembered gesture.
    void CleanupCachedData();

    int remembered_index() const { return remembered_index_; }

protected:
    using ClassifyMat::postprocess;

private:
    int32_t remembered_index_ = kBlankIndex;
    int32_t miss_count_ = 0;
};

}  // namespace vqailib

#endif  // SDK_DETECTORS_VQ_HAND_CLASSIFY_H_
