#ifndef SDK_FRAMEWORK_CLASSIFY_MAT_H_
#define SDK_FRAMEWORK_CLASSIFY_MAT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/framework/krn_lib.h"

namespace vqailib {

// Classifier of an image or a box region of it: the first output holds one
// score per class; the best class is named from the labels and rejected below
// 0.5. Scores can be averaged over the last frames to steady video answers.
// Images are 8-bit four-channel.
class ClassifyMat : public KRNLib {
public:
    // class_count: number of leading output values taken as scores, 0 all.
    ClassifyMat(unsigned long class_count, const std::vector<std::string>& labels);
    ~ClassifyMat() override;

    // classify on the item's frame (truncated to ints) into its index and
    // classifyConfidence; classifyName becomes "" on failure, else the label
    // of the index. -101 for a null item.
    int Forward(const cv::Mat& image, VQDetectCommonItemParams* item) override;
    using KRNLib::Forward;

    // Classifies the region (x, y, w, h) clamped to the image. -410 (nothing
    // written) when it is narrower or lower than 20 pixels, -401 (index =
    // default_index_) when the pass gives no scores, -101 for an image that is
    // not 8-bit four-channel, -33 before Init; a failed pass returns its code.
    int classify(const cv::Mat& image, int x, int y, int w, int h, int* index, float* confidence);
    // The same for the whole image, whatever its size.
    int classify(const cv::Mat& image, int* index, float* confidence);

    // Decision on the first `count` scores (all when count < 1): smoothed when
    // a window is set, best by argmax, index default_index_ below 0.5 or when
    // there is no score. Returns 0.
    virtual int postprocess(const std::vector<float>& scores, int count, float* confidence, int* index);

    // Replaces the first `count` values of *scores by their mean over the
    // last min(N, cached) frames, newest included, and caches them (newest
    // first, at most N = smooth_frame_count_ vectors).
    void SmoothConfidenceValue(std::vector<float>* scores, int count, std::vector<std::vector<float>>* cache);

    // Best of the first `count` values (all when count < 1), from value 0 at
    // index 0: only a strictly greater value replaces it.
    void argmax(const std::vector<float>& scores, int count, float* value, int* index);

    // The label at index when 0 <= index < min(labels, class_count_ when not
    // 0), else empty_name_.
    virtual const std::string& GetClassifyNameWithIndex(int index);
    // Sets the smoothing window (0 or less: none) and empties the cache.
    virtual void SetSmoothCachedFrameCount(int frame_count);
    virtual void ResetSmoothCachedValues();

protected:
    using KRNLib::postprocess;

    int32_t default_index_ = -1;
    unsigned long class_count_ = 0;
    std::string empty_name_;
    std::vector<std::string> labels_;
    std::vector<std::vector<float>> smooth_cache_;
    int32_t smooth_frame_count_ = 0;

private:
    // Resizes pixels to the input size, runs a pass and decides.
    int ClassifyPixels(const cv::Mat& region, int* index, float* confidence);
};

}  // namespace vqailib

#endif  // SDK_FRAMEWORK_CLASSIFY_MAT_H_
