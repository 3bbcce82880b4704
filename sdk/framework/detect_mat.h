#ifndef SDK_FRAMEWORK_DETECT_MAT_H_
#define SDK_FRAMEWORK_DETECT_MAT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/foundation/detect_item_base_frame.h"
#include "sdk/framework/krn_lib.h"

namespace vqailib {

// One decoded candidate of the box detector.
struct trackobj {
    int32_t anchor_id = 0;
    int32_t class_id = 0;
    float confidence = 0.0f;
    float reserved_value = 0.0f;
    // Top-left corner and size in source-image pixels.
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
    bool valid = false;
    std::string label;
};

// -110 for a null or empty list; otherwise sorts it by descending confidence
// and copies the first candidate's box and confidence into *frame.
int DetectMatGetFrameFromList(std::vector<trackobj>* candidates, DetectItemBaseFrame* frame);

// Finds the single most confident box in an 8-bit four-channel image with a
// one-scale anchor-grid network: per anchor six planes of the output grid
// (x and y offsets, width, height, objectness, unused), three anchors at
// most. No overlap suppression.
class DetectMat : public KRNLib {
public:
    DetectMat();
    ~DetectMat() override;

    // The best box into *frame. The image is resized to the input and fed with
    // red and blue swapped. A failed pass returns its code, -102 an output
    // that does not hold the anchors' planes, -110 no box (frame unchanged),
    // -101 an image that is not 8-bit four-channel, -33 before Init.
    int Forward(const cv::Mat& image, DetectItemBaseFrame* frame);
    // The same on item->frame.
    int Forward(const cv::Mat& image, VQDetectCommonItemParams* item) override;
    // Detects into a new item, appended when the pass succeeds with a box of
    // positive size; existing items are untouched. Returns the frame form's
    // code; `count` is not used.
    int Forward(const cv::Mat& image, std::vector<VQDetectCommonItemParams>* items, int count) override;

    // Decodes `output` for a source of image's size; candidates need an
    // objectness above threshold and anchor-scaled sides of at least 10
    // input pixels. -102 for an output grid without cells or an output too
    // short for its planes, else DetectMatGetFrameFromList's code.
    int computeBoundingBoxes(const cv::Mat& image, std::vector<float>* output, float threshold,
                             DetectItemBaseFrame* frame);

protected:
    // Anchors per output cell; more than the anchor table's three count as
    // three.
    int32_t anchors_per_cell_ = 3;
};

}  // namespace vqailib

#endif  // SDK_FRAMEWORK_DETECT_MAT_H_
