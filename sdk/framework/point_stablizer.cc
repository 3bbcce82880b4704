/*
 * Steadies a box given by two corners, one sample per call. DoStabler stores the corners in four
 * parallel histories, measures how far they lie from last_output_, and then either repeats that
 * output or smooths the histories and reports from them. State carries over between calls, so one
 * object follows one box, and Reset has to come before another box is followed.
 */
#include "sdk/framework/point_stablizer.h"

#include <algorithm>
#include <cmath>

#include "sdk/foundation/detect_common_item_params.h"
#include "sdk/framework/sg_smooth.h"

namespace vqailib {

namespace {

constexpr int32_t kMinWindow = 4;

float Distance(float x, float y, double sx, double sy) {
    const double dx = static_cast<double>(x) - sx;
    const double dy = static_cast<double>(y) - sy;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

}  // namespace

PointStablizer::PointStablizer(int window_length, float ratio, int threshold)
    : window_length_(std::max(window_length, kMinWindow)), threshold_(threshold), ratio_(ratio) {
    for (auto* history : {&x1_history_, &y1_history_, &x2_history_, &y2_history_}) {
        // Full length from the start, so PushValue can write by index during warm-up.
        history->assign(static_cast<size_t>(window_length_), 0.0);
    }
}

void PointStablizer::Reset() {
    if (sample_count_ == 0) {
        return;
    }
    for (auto* history : {&x1_history_, &y1_history_, &x2_history_, &y2_history_}) {
        history->assign(static_cast<size_t>(window_length_), 0.0);
    }
    std::fill(last_output_, last_output_ + 4, 0.0f);
    sample_count_ = 0;
}

void PointStablizer::PushValue(float x1, float y1, float x2, float y2) {
    const float values[4] = {x1, y1, x2, y2};
    std::vector<double>* histories[4] = {&x1_history_, &y1_history_, &x2_history_, &y2_history_};
    for (int c = 0; c < 4; ++c) {
        std::vector<double>& history = *histories[c];
        if (sample_count_ < window_length_) {
            history[static_cast<size_t>(sample_count_)] = values[c];
        } else {
            // Rotating left by one brings the oldest value to the end, where the new one
            // overwrites it.
            std::rotate(history.begin(), history.begin() + 1, history.end());
            history.back() = values[c];
        }
    }
}

void PointStablizer::DoStabler(float& x1, float& y1, float& x2, float& y2) {
    // The push uses sample_count_ as its index, so counting has to follow it. With a window of 4,
    // calls 1 to 3 return the corners unchanged and call 4 is the first to be stabilised.
    PushValue(x1, y1, x2, y2);
    if (sample_count_ < window_length_) {
        ++sample_count_;
    }
    if (sample_count_ < window_length_) {
        return;
    }
    const float d1 = Distance(last_output_[0], last_output_[1], x1_history_.back(), y1_history_.back());
    const float d2 = Distance(last_output_[2], last_output_[3], x2_history_.back(), y2_history_.back());
    const float shift = (d1 + d2) * 0.5f;
    // With threshold 10 and ratio 0.25, a longer side of 100 gives s = 25 and t = 25, while 16
    // gives s = 4 and t = 6 (10 / 4 + 4, cut). The 1e-7 avoids division by zero when s is 0.
    const int s = static_cast<int>(std::max(std::fabs(x2 - x1), std::fabs(y2 - y1)) * ratio_);
    // Small boxes get a larger threshold.
    const int t = threshold_ <= s ? s : static_cast<int>(threshold_ / (s + 1e-7) + s);
    // last_output_ stays unchanged here, so slow drift adds up until it exceeds t.
    if (shift <= static_cast<float>(t)) {
        x1 = last_output_[0];
        y1 = last_output_[1];
        x2 = last_output_[2];
        y2 = last_output_[3];
        return;
    }
    // Keeps the raw corners, not the smoothed ones returned below; a small move on the next call
    // reports these.
    last_output_[0] = x1;
    last_output_[1] = y1;
    last_output_[2] = x2;
    last_output_[3] = y2;
    for (auto* history : {&x1_history_, &y1_history_, &x2_history_, &y2_history_}) {
        *history = sg_smooth(*history, 1, 0);
    }
    // The window is at least 4, so the index is never negative.
    const size_t second_newest = static_cast<size_t>(window_length_) - 2;
    x1 = static_cast<float>(x1_history_[second_newest]);
    y1 = static_cast<float>(y1_history_[second_newest]);
    x2 = static_cast<float>(x2_history_[second_newest]);
    y2 = static_cast<float>(y2_history_[second_newest]);
}

void PointStablizer::DoStablerFrame(VQDetectCommonItemParams* item) {
    if (!item) {
        return;
    }
    float x1 = item->frame.x;
    float y1 = item->frame.y;
    float x2 = item->frame.x + item->frame.w;
    float y2 = item->frame.y + item->frame.h;
    DoStabler(x1, y1, x2, y2);
    item->frame.x = x1;
    item->frame.y = y1;
    item->frame.w = x2 - x1;
    item->frame.h = y2 - y1;
}

}  // namespace vqailib
