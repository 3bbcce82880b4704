#ifndef SDK_FRAMEWORK_DETECT_CLS_BASE_H_
#define SDK_FRAMEWORK_DETECT_CLS_BASE_H_

#include <cstdint>
#include <opencv2/core/types.hpp>
#include <string>
#include <vector>

#include "sdk/foundation/detect_item_base_frame.h"
#include "sdk/framework/krn_lib.h"

namespace vqailib {

class VQDetectCommonResultStruct;

// Verifier of detector boxes: crops a square around an item's box, runs a
// network with a box regression (four values) and class scores (one per
// label), refines the box and classifies it. Index 0 of the labels is the
// rejected class. Images are 8-bit four-channel.
class DetectClsBase : public KRNLib {
public:
    explicit DetectClsBase(const std::vector<std::string>& labels);
    ~DetectClsBase() override;

    // The (rounded) box of image, a constant (0, 0, 0, 255) border where it
    // leaves the image, resized (bilinear) to size. Empty for a box without
    // area, sides beyond 16384 pixels or an empty image.
    static cv::Mat PadResizeInput(const cv::Mat& image, const DetectItemBaseFrame& box, const cv::Size& size);

    // Refines and classifies item from the last pass's outputs: index and
    // classifyConfidence always, frame and classifyName only when the best
    // score is above score_threshold_. -102 when an output is missing, the
    // box output is short or there are no scores; image is not used.
    int Postprocess(const cv::Mat& image, const DetectItemBaseFrame& crop, VQDetectCommonItemParams* item);

    // Verifies one item in place (the int has no effect). -32 before Init,
    // -101 for an image that gives no crop or is not 8-bit four-channel; a
    // failed pass returns its code with the item untouched. Null item: 0.
    int Forward(const cv::Mat& image, VQDetectCommonItemParams* item, int);

    // Verifies every item; on success keeps those classified above index 0,
    // best classifyConfidence first, at most max_results_. A failing item's
    // code is returned with the result unchanged.
    int Forward(const cv::Mat& image, VQDetectCommonResultStruct* result, int);
    using KRNLib::Forward;

protected:
    std::vector<std::string> labels_;
    // Crop side = (1 + ratio) x max(w + 1, h + 1).
    float crop_expand_ratio_ = 0.2f;
    // The best score must be strictly greater.
    float score_threshold_ = 0.5f;
    uint64_t max_results_ = 1;
    std::string box_output_name_ = "164";
    std::string score_output_name_ = "165";
};

}  // namespace vqailib

#endif  // SDK_FRAMEWORK_DETECT_CLS_BASE_H_
