#ifndef SDK_FRAMEWORK_DETECT_UNIT_BASE_H_
#define SDK_FRAMEWORK_DETECT_UNIT_BASE_H_

#include <cstdint>
#include <opencv2/core/types.hpp>
#include <string>
#include <vector>

#include "sdk/foundation/detect_item_base_frame.h"
#include "sdk/foundation/vqai_types.h"
#include "sdk/framework/krn_lib.h"

namespace vqailib {

class VQDetectCommonResultStruct;

// Single-shot detector on a pyramid of prior boxes: letterboxes an 8-bit
// four-channel image to a shorter side of 96, runs a network with a score
// output (two values per prior) and a box output (four per prior), decodes,
// thresholds and suppresses, and returns at most max_detections_ boxes in
// source pixels. The per-level prior lists are empty here: subclasses fill
// them.
class DetectUnitBase : public KRNLib {
public:
    DetectUnitBase();
    ~DetectUnitBase() override;

    // Full detection into *boxes (replaced). -30 before Init, -101 for an
    // unusable image, -102 when the outputs do not match the priors; a failed
    // reshape or pass returns its code with *boxes emptied.
    int Detect(const cv::Mat& image, std::vector<DetectItemBaseFrame>* boxes);

    // Detect, then the result holds one item per box (surplus items removed,
    // kept items keep their other fields, frame i = box i). Returns Detect's
    // code; on failure the list is emptied.
    int Forward(const cv::Mat& image, VQDetectCommonResultStruct* result);
    using KRNLib::Forward;

    // Letterbox: src resized (bilinear) into the top-left corner of a
    // (128, 128, 128, 255) image whose shorter side is 96 and whose longer side
    // is a multiple of 16; *scale = padded size / resized size. -101 for an
    // empty or not 8-bit four-channel source or a resized side below 16.
    static int ResizePadInput(const cv::Mat& src, cv::Mat* dst, VQAIPoint2f* scale);

    // Writes (cx, cy, w, h) of every prior of the levels in feature_maps
    // ((columns, rows) each, at most four) for an input of image_size (W, H)
    // into *priors, which must hold them all (priors beyond its size are not
    // written). Does nothing when the aspect-ratio lists, *priors or
    // feature_maps are empty.
    void GetNet1Priors(const std::vector<std::vector<int>>& feature_maps, const std::vector<int>& image_size,
                       std::vector<float>* priors);

    // Decodes the current output buffers into *boxes (descending confidence,
    // at most max_detections_, source pixels via scale and image_size). 0, or
    // -102 with *boxes emptied when the score and box outputs do not hold two
    // and four values per prior.
    int Postprocess(std::vector<DetectItemBaseFrame>* boxes, const cv::Size& image_size, VQAIPoint2f scale);

    // Number of priors the current lists give for an input of (width, height).
    size_t PriorCount(int width, int height) const;

    // Sorts candidates by descending confidence (ties keep their order), keeps
    // the first 1500 and walks them: each one not yet suppressed is kept and
    // suppresses every later one overlapping it by more than 0.3 (intersection
    // over union, the union at least 1e-6). *kept is replaced.
    static void SuppressOverlaps(std::vector<DetectItemBaseFrame> candidates, std::vector<DetectItemBaseFrame>* kept);

protected:
    uint64_t max_detections_ = 2;
    float score_threshold_ = 0.1f;
    std::vector<float> priors_;
    std::vector<float> decoded_boxes_;
    std::vector<std::vector<float>> prior_aspect_ratios_;
    std::vector<std::vector<float>> prior_center_offsets_;
    std::vector<std::vector<float>> prior_sizes_;
    std::string score_output_name_ = "366";
    std::string box_output_name_ = "367";
};

}  // namespace vqailib

#endif  // SDK_FRAMEWORK_DETECT_UNIT_BASE_H_
