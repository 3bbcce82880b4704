/*
 * Refines and classifies boxes already found in an image, with one square crop and one network
 * pass per box. The item form of Forward derives the square from the item's frame, PadResizeInput
 * turns it into pixels of the network's size, and Postprocess decodes the pass's box and score
 * outputs. Postprocess needs the same crop the pass was fed, because the offsets are mapped back
 * through it. The result form runs that chain on a copy of the items, then filters, sorts and cuts
 * the list.
 */
#include "sdk/framework/detect_cls_base.h"

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "sdk/foundation/detect_common_result.h"
#include "sdk/foundation/sdk_log.h"

namespace vqailib {

namespace {

// Crops larger than this (in either side) are refused rather than allocated.
constexpr float kMaxCropSide = 16384.0f;

}  // namespace

DetectClsBase::DetectClsBase(const std::vector<std::string>& labels) : labels_(labels) {
    // 0.0039215689: the single nearest to 1/255.
    input_convert_param_.scale.assign(4, 0x1.010102p-8f);
    // With zero bias the scale alone maps the bytes: 0 stays 0 and 255 becomes about 1.
    input_convert_param_.bias.assign(4, 0.0f);
}

DetectClsBase::~DetectClsBase() = default;

cv::Mat DetectClsBase::PadResizeInput(const cv::Mat& image, const DetectItemBaseFrame& box, const cv::Size& size) {
    // Rounding comes before the checks so that they see whole pixels: a width of 0.4 becomes 0 and
    // is refused, 0.5 becomes 1 and passes.
    const float fx = std::round(box.x);
    const float fy = std::round(box.y);
    const float fw = std::round(box.w);
    const float fh = std::round(box.h);
    // NaN fails every comparison and is refused with the rest.
    if (image.empty() || image.dims != 2 || size.width <= 0 || size.height <= 0 || !(fw >= 1.0f) || !(fh >= 1.0f) ||
        !(fw <= kMaxCropSide) || !(fh <= kMaxCropSide) || !(std::fabs(fx) <= 1e9f) || !(std::fabs(fy) <= 1e9f)) {
        return cv::Mat();
    }
    // The limits above keep these casts defined, and x + w stays below the int maximum in the
    // rectangle arithmetic that follows.
    const int x = static_cast<int>(fx);
    const int y = static_cast<int>(fy);
    const int w = static_cast<int>(fw);
    const int h = static_cast<int>(fh);
    // The box of the image extended by a constant border: the part inside the
    // image, copied into a border-coloured crop of the box's size.
    cv::Mat crop;
    const cv::Rect inside = cv::Rect(x, y, w, h) & cv::Rect(0, 0, image.cols, image.rows);
    // A box wholly inside the image becomes a view on the caller's pixels without a copy; the
    // resize below writes to its own matrix, so the image is not changed.
    if (inside == cv::Rect(x, y, w, h)) {
        crop = image(inside);
    } else {
        crop = cv::Mat(h, w, image.type(), cv::Scalar(0, 0, 0, 255));
        if (inside.area() > 0) {
            // The paste position is the part of the box cut off at the left and top: x = -10 and w
            // = 100 leave 90 columns, pasted from column 10 of the crop.
            image(inside).copyTo(crop(cv::Rect(inside.x - x, inside.y - y, inside.width, inside.height)));
        }
    }
    cv::Mat resized;
    cv::resize(crop, resized, size, 0, 0, cv::INTER_LINEAR);
    return resized;
}

int DetectClsBase::Postprocess(const cv::Mat& image, const DetectItemBaseFrame& crop, VQDetectCommonItemParams* item) {
    const auto loc_entry = output_buffers_.find(box_output_name_);
    const auto score_entry = output_buffers_.find(score_output_name_);
    if (!item || loc_entry == output_buffers_.end() || score_entry == output_buffers_.end() ||
        loc_entry->second.size() < 4 || score_entry->second.empty()) {
        return -102;
    }
    const std::vector<float>& loc = loc_entry->second;
    const std::vector<float>& scores = score_entry->second;

    // The item's box relative to the crop, in units of the crop's side.
    const float side = crop.w;
    // Both axes are divided by the crop's width, so the crop must be square. With crop.x = 100,
    // side 50, and an item at x = 110 with width 20, x1 is 0.2, x2 is 0.6, the centre 0.4 and the
    // width 0.4.
    const float x1 = (item->frame.x - crop.x) / side;
    const float y1 = (item->frame.y - crop.y) / side;
    const float x2 = (item->frame.x + item->frame.w - crop.x) / side;
    const float y2 = (item->frame.y + item->frame.h - crop.y) / side;
    const float pcx = (x1 + x2) * 0.5f;
    const float pcy = (y1 + y2) * 0.5f;
    const float pw = x2 - x1;
    const float ph = y2 - y1;

    // The regression is relative to the item's own box: the first two values move the centre by
    // tenths of its size, the last two scale the sides through exp, which keeps them positive.
    // Four zeros leave the box as it was; loc[0] = 1 with pw = 0.4 moves the centre by 0.04.
    const float cx = loc[0] * 0.1f * pw + pcx;
    const float cy = 0.1f * loc[1] * ph + pcy;
    const float w = std::exp(loc[2] * 0.2f) * pw;
    const float h = std::exp(0.2f * loc[3]) * ph;
    const float left = crop.x;
    const float top = crop.y;
    const float right = crop.x + crop.w;
    const float bottom = crop.y + crop.w;
    // Clamping to 0..1 holds the refined box inside the crop, not inside the image: a crop that
    // reaches over the image's edge can still give a box that does.
    const float rx1 = std::clamp(cx - w * 0.5f, 0.0f, 1.0f) * (right - left) + left;
    const float ry1 = std::clamp(cy - h * 0.5f, 0.0f, 1.0f) * (bottom - top) + top;
    const float rx2 = std::clamp(cx + w * 0.5f, 0.0f, 1.0f) * (right - left) + left;
    const float ry2 = std::clamp(cy + h * 0.5f, 0.0f, 1.0f) * (bottom - top) + top;

    // Starting at 0 relies on the check above that there is at least one score; equal scores keep
    // the lower index.
    size_t best = 0;
    for (size_t i = 1; i < scores.size(); ++i) {
        if (scores[i] > scores[best]) {
            best = i;
        }
    }
    const float confidence = scores[best];
    item->index = confidence > score_threshold_ ? static_cast<int32_t>(best) : -1;
    item->classifyConfidence = confidence;
    if (item->index != -1) {
        item->frame = DetectItemBaseFrame{rx1, ry1, rx2 - rx1, ry2 - ry1, confidence};
        // A network may give more scores than there are labels; the name is then empty rather than
        // read past the end of labels_.
        item->classifyName = best < labels_.size() ? labels_[best] : std::string();
    }
    return 0;
}

int DetectClsBase::Forward(const cv::Mat& image, VQDetectCommonItemParams* item, int) {
    if (input_blobs_.empty() || first_input_dims_[2] <= 0 || first_input_dims_[3] <= 0) {
        VQ_LOGE("install not init\n");
        return -32;
    }
    if (!item) {
        return 0;
    }
    const DetectItemBaseFrame& frame = item->frame;
    // A box with x = 50, w = 99 and h = 49 gives, at ratio 0.2, a side of 1.2 x 100 = 120 and a
    // left edge of 49.5 + 50 - 60 + 0.5 = 40. The longer side sets the square, so the shorter one
    // gets more surroundings.
    const float side = (crop_expand_ratio_ + 1.0f) * std::max(frame.h + 1.0f, frame.w + 1.0f);
    const DetectItemBaseFrame crop{frame.w * 0.5f + frame.x - side * 0.5f + 0.5f,
                                   frame.h * 0.5f + frame.y - side * 0.5f + 0.5f, side, side, 0.0f};
    // The pass reads the crop as 8-bit four-channel pixels.
    const cv::Mat input = image.type() == CV_8UC4
                              ? PadResizeInput(image, crop, cv::Size(first_input_dims_[3], first_input_dims_[2]))
                              : cv::Mat();
    if (!input.data || input.total() == 0) {
        VQ_LOGE("PadResizeInput error!");
        return -101;
    }
    int code = 0;
    // Only the raw pointer is handed over, so input has to stay alive until the pass returns.
    ForwardBaseMulti({{FirstInputName(), input.data}}, &code);
    if (code != 0) {
        return code;
    }
    if (output_buffers_.empty()) {
        return -102;
    }
    return Postprocess(image, crop, item);
}

int DetectClsBase::Forward(const cv::Mat& image, VQDetectCommonResultStruct* result, int) {
    if (!result) {
        return 0;
    }
    // Items are refined in place, so the work is done on a copy: a failure on the third item would
    // otherwise leave the first two already altered.
    std::vector<VQDetectCommonItemParams> items = result->items;
    for (auto& item : items) {
        const int code = Forward(image, &item, 0);
        if (code != 0) {
            return code;
        }
    }
    std::vector<VQDetectCommonItemParams> kept;
    for (auto& item : items) {
        // This drops both the items below the threshold (-1) and those of the rejected class (0).
        // If none remain, the result ends up empty and the code is still 0.
        if (item.index > 0) {
            kept.push_back(std::move(item));
        }
    }
    // Sorting has to precede the cut so that the best items survive it; equal confidences keep
    // their input order.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const VQDetectCommonItemParams& a, const VQDetectCommonItemParams& b) {
                         return a.classifyConfidence > b.classifyConfidence;
                     });
    if (kept.size() > max_results_) {
        kept.resize(static_cast<size_t>(max_results_));
    }
    result->items = std::move(kept);
    return 0;
}

}  // namespace vqailib
