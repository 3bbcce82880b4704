#ifndef SDK_DETECTORS_GESTURE_DETECT_CENTERNET_H_
#define SDK_DETECTORS_GESTURE_DETECT_CENTERNET_H_

#include <map>
#include <string>
#include <vector>

#include "sdk/framework/krn_lib.h"

namespace cv {
class Mat;
}

namespace vqailib {

// One decoded hand box: corners in frame pixels and the centre's score.
struct VQBbox {
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
    float score = 0.0f;
};

// Intersection over union with inclusive pixel areas ((x2 - x1 + 1) x
// (y2 - y1 + 1)); the intersection's sides are clamped at 0, so disjoint
// boxes give 0 (and two empty boxes 0, never NaN).
float iou(VQBbox a, VQBbox b);
// Orders order[low..high] by the score column (4) of rows, ascending, around
// the first index's score; returns the pivot's position. Every index must
// name a row.
int partition(std::vector<int>* order, const float (*rows)[6], int low, int high);
void quickSort(std::vector<int>* order, const float (*rows)[6], int low, int high);
// 1 / (1 + e^-x).
float mySigmoid(float x);

// Hand box detector for a whole frame with a centre-point network: the frame
// is letterboxed into the 128 x 128 four-channel input "input"; the outputs
// "output" (centre heat logits, 1 x H x W), "wh" (box size in cells),
// "reg" (centre offset in its cell) and "mphm" (the heat map after max
// pooling) give one box, the best local maximum. Frames are 8-bit BGRA.
class GestureDetectCenternet : public KRNLib {
public:
    // Side of the square network input.
    static constexpr int kInputSide = 128;

    GestureDetectCenternet();
    ~GestureDetectCenternet() override;

    // detect, then processOutput of its boxes into *items; returns detect's
    // code (a failure leaves *items as they were). The int is not used.
    int Forward(const cv::Mat& frame, std::vector<VQDetectCommonItemParams>* items, int unused) override;
    using KRNLib::Forward;

    // 0 with exactly one box in *boxes (replacing its content); -101 for an
    // empty frame or one that is not 8-bit BGRA, -110 when the letterbox
    // would give a side of 0, -1 with the line "gesture tracking forward fail
    // image1:" when the pass fails, the network is not a 128 x 128 one or its
    // outputs are missing or short, -1 silently when no cell scores above
    // 0.4.
    int detect(const cv::Mat& frame, std::vector<VQBbox>* boxes);

    // Box k becomes item k (overwritten) or a new item; further items stay.
    // Returns 0.
    int processOutput(std::vector<VQDetectCommonItemParams>* items, std::vector<VQBbox>* boxes);

    // Records a face box; detection does not read it.
    void setFaceBox(float x1, float y1, float x2, float y2);

    // The frame scaled by 128 / its long side (bilinear), centred with zero
    // borders and brought to exactly 128 x 128. 0, or -110 when a scaled side
    // falls outside 1..129.
    static int Letterbox(const cv::Mat& frame, cv::Mat* input);

    // Decodes the four outputs on a grid_h x grid_w grid (row stride grid_w)
    // for a frame of rows x cols into the best box (the first in grid order
    // on equal scores). 0 with one box; -1 when no candidate scores above
    // 0.4; -2 when a buffer is shorter than the grid needs.
    static int DecodeBoxes(const std::map<std::string, std::vector<float>>& outputs, int grid_h, int grid_w,
                           int rows, int cols, std::vector<VQBbox>* boxes);

    struct FaceBox {
        float x;
        float y;
        float width;
        float height;
        float reserved[2];
    };
    const std::vector<FaceBox>& face_boxes() const { return face_boxes_; }

private:
    std::vector<FaceBox> face_boxes_;
};

}  // namespace vqailib

#endif  // SDK_DETECTORS_GESTURE_DETECT_CENTERNET_H_
