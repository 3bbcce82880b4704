/*
 * Assigns a label to a four-channel image or to a box within it. Forward takes the box from an
 * item and writes the result back; both classify overloads lead to ClassifyPixels, which resizes
 * the pixels, runs the network and hands the scores to postprocess. With smoothing on, scores are
 * averaged with those of earlier calls. That history belongs to the object, so different subjects
 * mix unless ResetSmoothCachedValues is called between them.
 */
#include "sdk/framework/classify_mat.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "sdk/foundation/detect_common_item_params.h"
#include "sdk/framework/region_utils.h"

namespace vqailib {

namespace {

constexpr int kMinRegionSide = 20;
constexpr float kAcceptScore = 0.5f;

}  // namespace

ClassifyMat::ClassifyMat(unsigned long class_count, const std::vector<std::string>& labels)
    : class_count_(class_count), labels_(labels) {
    // 0.0078431368: one unit below the single nearest to 1/127.5.
    input_convert_param_.scale.assign(4, 0x1.0101p-7f);
    // Applied as pixel * scale + bias, the pair maps 0 to -1 and 255 to just under 1.
    input_convert_param_.bias.assign(4, -1.0f);
}

ClassifyMat::~ClassifyMat() = default;

int ClassifyMat::Forward(const cv::Mat& image, VQDetectCommonItemParams* item) {
    if (!item) {
        return -101;
    }
    const int code =
        classify(image, TruncateToInt(item->frame.x), TruncateToInt(item->frame.y), TruncateToInt(item->frame.w),
                 TruncateToInt(item->frame.h), &item->index, &item->classifyConfidence);
    item->classifyName = code != 0 ? std::string() : GetClassifyNameWithIndex(item->index);
    return code;
}

int ClassifyMat::classify(const cv::Mat& image, int x, int y, int w, int h, int* index, float* confidence) {
    const int cols = image.cols;
    const int rows = image.rows;
    x = std::min(std::max(x, 0), cols);
    y = std::min(std::max(y, 0), rows);
    // The origin is clipped first because the room left depends on it: with 100 columns, x 90 and
    // w 50 leave a width of 10, which is rejected below.
    w = std::min(w, cols - x);
    h = std::min(h, rows - y);
    if (w < kMinRegionSide || h < kMinRegionSide) {
        return -410;
    }
    return ClassifyPixels(image(cv::Rect(x, y, w, h)), index, confidence);
}

int ClassifyMat::classify(const cv::Mat& image, int* index, float* confidence) {
    return ClassifyPixels(image, index, confidence);
}

int ClassifyMat::ClassifyPixels(const cv::Mat& region, int* index, float* confidence) {
    if (!index || !confidence || region.empty() || region.type() != CV_8UC4) {
        return -101;
    }
    if (!instance_ || input_shape_[2] <= 0 || input_shape_[3] <= 0) {
        return -33;
    }
    cv::Mat resized;
    // cv::Size takes width before height. The result is a new, continuous image, while a region
    // cut from a larger one has gaps between its rows that a bare data pointer cannot convey.
    cv::resize(region, resized, cv::Size(input_shape_[3], input_shape_[2]), 0, 0, cv::INTER_LINEAR);
    const int code = ForwardInternal(resized.data);
    if (code != 0) {
        return code;
    }
    const std::vector<float>* scores = FirstOutputBuffer();
    if (scores->empty()) {
        *index = default_index_;
        return -401;
    }
    size_t n = scores->size();
    if (class_count_ != 0) {
        n = std::min<size_t>(n, class_count_);
    }
    return postprocess(*scores, static_cast<int>(std::min<size_t>(n, INT_MAX)), confidence, index);
}

int ClassifyMat::postprocess(const std::vector<float>& scores, int count, float* confidence, int* index) {
    const size_t n = count < 1 ? scores.size() : std::min(scores.size(), static_cast<size_t>(count));
    std::vector<float> copy(scores.begin(), scores.begin() + static_cast<long>(n));
    if (smooth_frame_count_ > 0) {
        SmoothConfidenceValue(&copy, static_cast<int>(n), &smooth_cache_);
    }
    float best = 0.0f;
    int best_index = default_index_;
    if (n > 0) {
        argmax(copy, static_cast<int>(n), &best, &best_index);
        // Scores 0.2, 0.45 and 0.35 give best 0.45, below 0.5: the index becomes the default, yet
        // 0.45 is still returned as the confidence.
        if (best < kAcceptScore) {
            best_index = default_index_;
        }
    }
    if (confidence) {
        *confidence = best;
    }
    if (index) {
        *index = best_index;
    }
    return 0;
}

void ClassifyMat::SmoothConfidenceValue(std::vector<float>* scores, int count, std::vector<std::vector<float>>* cache) {
    const int window = smooth_frame_count_;
    if (!scores || !cache || window <= 0) {
        return;
    }
    // The raw scores are stored before any averaging, newest first, so means are not averaged
    // again and the resize below drops the oldest.
    cache->insert(cache->begin(), *scores);
    if (cache->size() > static_cast<size_t>(window)) {
        cache->resize(static_cast<size_t>(window));
    }
    const size_t frames = cache->size();
    size_t n = count < 1 ? 0 : std::min(scores->size(), static_cast<size_t>(count));
    for (size_t f = 1; f < frames; ++f) {
        // A cached vector of another length adds what it has.
        const std::vector<float>& older = (*cache)[f];
        for (size_t i = 0; i < n && i < older.size(); ++i) {
            (*scores)[i] += older[i];
        }
    }
    // Dividing by the frames held, not the window, keeps early results right: with a window of 3,
    // scores 0.9 then 0.6 give 0.75 on the second call.
    for (size_t i = 0; i < n; ++i) {
        (*scores)[i] /= static_cast<float>(frames);
    }
}

void ClassifyMat::argmax(const std::vector<float>& scores, int count, float* value, int* index) {
    const size_t n = count < 1 ? scores.size() : std::min(scores.size(), static_cast<size_t>(count));
    // Starting at 0 means that scores all zero or negative yield value 0 and index 0; the strict
    // comparison keeps the first of equal scores.
    float best = 0.0f;
    int best_index = 0;
    for (size_t i = 0; i < n; ++i) {
        if (scores[i] > best) {
            best = scores[i];
            best_index = static_cast<int>(i);
        }
    }
    if (value) {
        *value = best;
    }
    if (index) {
        *index = best_index;
    }
}

const std::string& ClassifyMat::GetClassifyNameWithIndex(int index) {
    size_t limit = labels_.size();
    if (class_count_ != 0 && class_count_ < limit) {
        limit = class_count_;
    }
    // The sign is tested before the cast, which would turn -1 into a huge index. With 3 labels and
    // a class count of 2, index 2 gives the empty name.
    if (index < 0 || static_cast<size_t>(index) >= limit) {
        return empty_name_;
    }
    return labels_[static_cast<size_t>(index)];
}

void ClassifyMat::SetSmoothCachedFrameCount(int frame_count) {
    // A count of 0 or less turns smoothing off.
    smooth_frame_count_ = frame_count;
    ResetSmoothCachedValues();
}

void ClassifyMat::ResetSmoothCachedValues() {
    smooth_cache_.clear();
}

}  // namespace vqailib
