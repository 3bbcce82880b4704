/*
 * Turns a jittery, sometimes missing 2D point into a delayed, steadier one, and separately keeps
 * an action label alive over short dropouts. Each delayed call stores the input, rewrites inner
 * history slots in place from their neighbours, then averages around a slot behind the newest. The
 * history fills from slot 0 upward and slides once full, so rewritten positions carry over into
 * later calls.
 */
#include "sdk/detectors/landmark_track.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace vqailib {

namespace {

constexpr int kLandmarkDefaultDelay = 5;
// Missing inputs in a row after which the history is dropped.
constexpr int kLandmarkMaxMissing = 30;
// Largest per-axis distance from the centre slot that joins its mean.
constexpr int kLandmarkMeanReach = 19;

// A filled slot may hold a missing input, so the flag alone does not make it an anchor.
bool IsAnchor(const cv::Point* history, const bool* flags, int slot) {
    return flags[slot] && history[slot].x > 0 && history[slot].y > 0;
}

}  // namespace

// filled_ has no initialiser in the class, so its flags must be cleared before the first search
// for a free slot.
LANDMARKTRACK::LANDMARKTRACK() {
    initSmoothID();
}

void LANDMARKTRACK::init() {
    initSmoothID();
    delay_ = kLandmarkDefaultDelay;
    current_label_ = kNoLabel;
}

void LANDMARKTRACK::initSmoothID() {
    missing_count_ = 0;
    std::fill(std::begin(history_), std::end(history_), cv::Point(0, 0));
    std::fill(std::begin(filled_), std::end(filled_), false);
}

void LANDMARKTRACK::GegenderNewPoint(cv::Point input, cv::Point* output, int delay) {
    if (output == nullptr) {
        return;
    }
    // History, missing counter and delay_ stay untouched here, so a passed-through point plays no
    // part in later delayed results.
    if (delay <= 0) {
        *output = input;
        return;
    }
    delay_ = delay;
    *output = GetNewPoint(input, delay);
}

cv::Point LANDMARKTRACK::GetNewPoint(cv::Point input, int delay) {
    bool cleared = false;
    if (input == cv::Point(0, 0)) {
        if (missing_count_ >= kLandmarkMaxMissing) {
            initSmoothID();
            cleared = true;
        } else {
            ++missing_count_;
        }
    } else {
        missing_count_ = 0;
    }
    int newest = 0;
    // Slots fill from the left, so a set last flag means that all are set and only the positions
    // need to move.
    if (!cleared && filled_[kHistoryLength - 1]) {
        std::copy(std::begin(history_) + 1, std::end(history_), std::begin(history_));
        history_[kHistoryLength - 1] = input;
        newest = kHistoryLength - 1;
    } else {
        // With the last slot clear, some slot is free.
        newest = static_cast<int>(std::find(std::begin(filled_), std::end(filled_), false) - std::begin(filled_));
        history_[newest] = input;
        filled_[newest] = true;
    }
    interpolation(history_, filled_);
    // With newest 29 and delay 5 the centre is 24 and the mean covers slots 22 to 25; with newest
    // 3 the centre is -2, which gives (0, 0).
    return SmoothPoint(history_, filled_, newest - delay);
}

void LANDMARKTRACK::interpolation(cv::Point* history, bool* flags) {
    if (history == nullptr || flags == nullptr) {
        return;
    }
    for (int i = 2; i <= kHistoryLength - 3; ++i) {
        if (!flags[i]) {
            continue;
        }
        int a = i - 1;
        while (a >= 1 && !IsAnchor(history, flags, a)) {
            --a;
        }
        int b = i + 1;
        while (b <= kHistoryLength - 2 && !IsAnchor(history, flags, b)) {
            ++b;
        }
        // A gap at the newest end keeps its (0, 0) at least until a valid point after it sits at
        // slot 28 or below.
        if (a < 1 || b > kHistoryLength - 2) {
            continue;
        }
        const float t = std::min(static_cast<float>(i - a) / (static_cast<float>(b - a) + 1e-8f), 1.0f);
        history[i].x = static_cast<int>(history[b].x * (1.0f - t) + history[a].x * t);
        history[i].y = static_cast<int>(history[b].y * (1.0f - t) + history[a].y * t);
    }
}

cv::Point LANDMARKTRACK::SmoothPoint(const cv::Point* history, const bool* flags, int centre) {
    if (history == nullptr || flags == nullptr || centre < 0 || centre > kHistoryLength - 2) {
        return cv::Point(0, 0);
    }
    const cv::Point c = history[centre];
    float sum_x = 0.0f;
    float sum_y = 0.0f;
    int count = 0;
    for (int slot = centre - 2; slot <= centre + 1; ++slot) {
        if (slot < 0 || slot > kHistoryLength - 2 || !flags[slot]) {
            continue;
        }
        const cv::Point p = history[slot];
        // Distances are taken from the centre, not from a running mean: for x values 90, 110, 100
        // (centre) and 140, the last is dropped and the mean is 100.
        if (std::abs(p.x - c.x) > kLandmarkMeanReach || std::abs(p.y - c.y) > kLandmarkMeanReach) {
            continue;
        }
        sum_x += static_cast<float>(p.x);
        sum_y += static_cast<float>(p.y);
        ++count;
    }
    if (count == 0) {
        return cv::Point(0, 0);
    }
    return cv::Point(static_cast<int>(sum_x / count), static_cast<int>(sum_y / count));
}

unsigned LANDMARKTRACK::ActionSmooth(unsigned label, int hold, int extra, bool enable) {
    if (!enable) {
        current_label_ = kNoLabel;
        return kNoLabel;
    }
    if (label == kNoLabel && previous_label_ != kNoLabel) {
        hold_count_ = 0;
    }
    previous_label_ = label;
    if (label != kNoLabel) {
        current_label_ = label;
        return label;
    }
    if (current_label_ == kNoLabel) {
        return kNoLabel;
    }
    // With hold 3 and extra 0, the inputs 7, 19, 19, 19, 19 return 7, 7, 7, 7, 19. The counter
    // stops at its maximum because signed overflow is undefined.
    const int before = hold_count_;
    if (hold_count_ < INT32_MAX) {
        ++hold_count_;
    }
    return before < hold && extra < hold ? current_label_ : kNoLabel;
}

}  // namespace vqailib
