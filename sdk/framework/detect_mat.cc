/*
 * Finds at most one box in an image, the candidate with the highest objectness. The box form of
 * Forward fits the image to the network's input, runs the pass and gives the first output to
 * computeBoundingBoxes, which decodes every anchor in every grid cell and lets
 * DetectMatGetFrameFromList pick the winner. The item and list forms wrap that one. The unit must
 * be initialised first, since the input and output shapes drive both the resize and the decoding.
 */
#include "sdk/framework/detect_mat.h"

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "sdk/foundation/detect_common_item_params.h"
#include "sdk/framework/sigmoid.h"

namespace vqailib {

namespace {

// Anchor width and height in network-input pixels.
constexpr float kAnchors[3][2] = {{33.0f, 23.0f}, {62.0f, 45.0f}, {116.0f, 90.0f}};
// Planes 0 to 4 of an anchor are x, y, width, height and objectness; the sixth is not read here.
constexpr int kPlanesPerAnchor = 6;
// Compared in network-input pixels, before scaling to the image: at input width 320 and image
// width 1280 it equals 40 image pixels.
constexpr float kMinSide = 10.0f;
constexpr float kObjectness = 0.5f;

}  // namespace

// Reorders the caller's list in place; candidates of equal confidence keep their order. A null
// frame is allowed and only asks whether there is a candidate.
int DetectMatGetFrameFromList(std::vector<trackobj>* candidates, DetectItemBaseFrame* frame) {
    if (!candidates || candidates->empty()) {
        return -110;
    }
    std::stable_sort(candidates->begin(), candidates->end(),
                     [](const trackobj& a, const trackobj& b) { return a.confidence > b.confidence; });
    if (frame) {
        const trackobj& best = candidates->front();
        *frame = DetectItemBaseFrame{best.x, best.y, best.w, best.h, best.confidence};
    }
    return 0;
}

DetectMat::DetectMat() {
    input_convert_param_.scale.assign(4, 0x1.0101p-8f);
}

DetectMat::~DetectMat() = default;

int DetectMat::Forward(const cv::Mat& image, DetectItemBaseFrame* frame) {
    if (image.empty() || image.type() != CV_8UC4) {
        return -101;
    }
    if (!instance_ || input_shape_[2] <= 0 || input_shape_[3] <= 0) {
        return -33;
    }
    cv::Mat resized;
    // The image is stretched without keeping its proportions, which is why the decoding scales x
    // and y separately.
    cv::resize(image, resized, cv::Size(input_shape_[3], input_shape_[2]), 0, 0, cv::INTER_LINEAR);
    // The network takes the other channel order: BGRA frames go in as RGBA.
    cv::cvtColor(resized, resized, cv::COLOR_BGRA2RGBA);
    const int code = ForwardInternal(resized.data);
    if (code != 0) {
        return code;
    }
    std::vector<float>* output = FirstOutputBuffer();
    if (output->empty()) {
        return -102;
    }
    return computeBoundingBoxes(image, output, kObjectness, frame);
}

int DetectMat::Forward(const cv::Mat& image, VQDetectCommonItemParams* item) {
    return item ? Forward(image, &item->frame) : -101;
}

int DetectMat::Forward(const cv::Mat& image, std::vector<VQDetectCommonItemParams>* items, int count) {
    VQDetectCommonItemParams item;
    const int code = Forward(image, &item.frame);
    // An image without a box arrives here as -110, not as 0 with nothing added. Items already in
    // the list stay, and count has no effect.
    if (code == 0 && item.frame.w > 0.0f && item.frame.h > 0.0f && items) {
        items->push_back(item);
    }
    return code;
}

int DetectMat::computeBoundingBoxes(const cv::Mat& image, std::vector<float>* output, float threshold,
                                    DetectItemBaseFrame* frame) {
    const int in_w = input_shape_[3];
    const int in_h = input_shape_[2];
    const int grid_w = output_shape_[3];
    const int grid_h = output_shape_[2];
    // The upper limit is the number of rows in kAnchors; at 0 there are no candidates and the
    // result is -110.
    const int anchors = std::min(std::max(anchors_per_cell_, 0), 3);
    if (!output || grid_w <= 0 || grid_h <= 0 || in_w <= 0 || in_h <= 0) {
        return -102;
    }
    const size_t plane = static_cast<size_t>(grid_w) * static_cast<size_t>(grid_h);
    // This check covers all the plane reads below: a 20 x 12 grid with 3 anchors needs 240 x 6 x 3
    // = 4320 values.
    if (output->size() < plane * kPlanesPerAnchor * static_cast<size_t>(anchors)) {
        return -102;
    }
    const float cols = static_cast<float>(image.cols);
    const float rows = static_cast<float>(image.rows);
    // The stride is a whole number taken from the width and used on both axes, so the decoding
    // relies on square cells that divide the input evenly, as 320 / 20 = 16.
    const float stride = static_cast<float>(in_w / grid_w);
    std::vector<trackobj> candidates;
    for (int a = 0; a < anchors; ++a) {
        const float* planes = output->data() + static_cast<size_t>(a) * kPlanesPerAnchor * plane;
        for (int r = 0; r < grid_h; ++r) {
            for (int c = 0; c < grid_w; ++c) {
                const size_t i = static_cast<size_t>(r) * grid_w + c;
                const float objectness = sigmoid(planes[4 * plane + i]);
                // Written as a negation so that a NaN is skipped too.
                if (!(objectness > threshold)) {
                    continue;
                }
                const float sx = sigmoid(planes[i]);
                const float sy = sigmoid(planes[plane + i]);
                // A raw value of 0 gives the anchor's own width; for the first anchor -1.2 gives
                // 33 x 0.301 = 9.9, which is below kMinSide and dropped.
                const float bw = kAnchors[a][0] * std::exp(planes[2 * plane + i]);
                if (bw < kMinSide) {
                    continue;
                }
                const float bh = std::exp(planes[3 * plane + i]) * kAnchors[a][1];
                if (bh < kMinSide) {
                    continue;
                }
                trackobj candidate;
                candidate.anchor_id = a;
                candidate.class_id = a;
                candidate.confidence = objectness;
                candidate.w = bw * cols / in_w;
                candidate.h = bh * rows / in_h;
                // The cell position gives the box's centre, so half the size is taken off to get
                // the corner. With stride 16, c = 10, sx = 0.5, input width 320 and image width
                // 1280, the centre is 168 x 4 = 672; a width of 248 puts x at 548.
                candidate.x = (sx + c) * stride * cols / in_w - candidate.w * 0.5f;
                candidate.y = (sy + r) * stride * rows / in_h - candidate.h * 0.5f;
                candidate.valid = true;
                candidates.push_back(candidate);
            }
        }
    }
    return DetectMatGetFrameFromList(&candidates, frame);
}

}  // namespace vqailib
