/*
 * Smooths expression weights over time with one ring buffer per channel. push stores the raw
 * weights, and filter reads the buffers back as a mean that leans on recent samples when a channel
 * moves. Eye features arrive separately and become per-channel weights that make filter smooth the
 * two blink channels harder while the eyes are still. Buffers are sized by init; before it push
 * and filter have no channels to loop over.
 */
#include "3DFaceLib/TemporalFilter.h"

#include <algorithm>
#include <cmath>

namespace {

// Longest ring buffer a table may ask for; the shipped tables use 5.
constexpr int kMaxWindow = 1000;
// windows[kBlinkLeft] also sets how many eye features are kept.
constexpr int kBlinkLeft = 22;
constexpr int kBlinkRight = 42;

}  // namespace

bool TemporalFilter::init(const std::vector<int>& new_windows, int new_count, const std::vector<float>& new_strengths) {
    if (new_count <= 0 || new_windows.size() != size_t(new_count) || new_strengths.size() != size_t(new_count))
        return false;
    // A window of at least 1 keeps the modulo in push and filter defined.
    for (int w : new_windows)
        if (w < 1 || w > kMaxWindow) return false;
    windows = new_windows;
    strengths = new_strengths;
    count = new_count;
    histories.assign(size_t(count), {});
    for (int i = 0; i < count; ++i) histories[size_t(i)].assign(size_t(windows[size_t(i)]), 0.f);
    positions.assign(size_t(count), 0);
    counts.assign(size_t(count), 0);
    return true;
}

void TemporalFilter::reset() { std::fill(counts.begin(), counts.end(), 0); }

void TemporalFilter::push_back_facefeature(const std::vector<float>& values) {
    featureHistory.emplace_back(values.size() > 0 ? values[0] : 0.f, values.size() > 1 ? values[1] : 0.f);
    const size_t keep = windows.size() > size_t(kBlinkLeft) ? size_t(windows[kBlinkLeft]) : 1;
    while (featureHistory.size() > keep) featureHistory.erase(featureHistory.begin());
}

std::vector<float> TemporalFilter::calc_eye_weightByFaceFeature(const float base) const {
    std::vector<float> result(size_t(std::max(count, 0)), base);
    const size_t m = featureHistory.size();
    if (m == 0) return result;
    float sum_w = 0.f, sum0 = 0.f, sum1 = 0.f;
    for (size_t k = 0; k < m; ++k) {
        // Each step back in time scales the weight by exp(-1/20), about 0.95; the constant offset
        // cancels in the division by sum_w.
        const float w = std::exp((float(k) - float(m) - 1.f) / 20.f);
        sum_w += w;
        sum0 += w * featureHistory[k].first;
        sum1 += w * featureHistory[k].second;
    }
    // No deviation gives 10 + 1 = 11; a deviation of 0.03 gives 10/e + 1, about 4.7.
    const float b0 = std::exp(std::fabs(featureHistory.back().first - sum0 / sum_w) / -0.03f) * 10.f + 1.f;
    const float b1 = std::exp(std::fabs(featureHistory.back().second - sum1 / sum_w) / -0.03f) * 10.f + 1.f;
    if (result.size() > size_t(kBlinkLeft)) result[kBlinkLeft] *= b0;
    if (result.size() > size_t(kBlinkRight)) result[kBlinkRight] *= b1;
    return result;
}

void TemporalFilter::push(const float* weights) {
    for (size_t i = 0; i < histories.size(); ++i) {
        histories[i][size_t(positions[i])] = weights[i];
        positions[i] = (positions[i] + 1) % windows[i];
        ++counts[i];
    }
}

void TemporalFilter::filter(float* weights, const std::vector<float>& eyeWeights) const {
    for (size_t i = 0; i < histories.size(); ++i) {
        const int window = windows[i];
        const std::vector<float>& samples = histories[i];
        // positions[i] is the next slot to write, so the newest lies one before it: position 0
        // with window 5 gives slot 4.
        const int newest = (positions[i] + window - 1) % window;
        const float latest = samples[size_t(newest)];
        // This also hides samples from before a reset, since every slot is rewritten before the
        // count exceeds the window.
        if (counts[i] <= window) {
            weights[i] = latest;
            continue;
        }
        float spread = 0.f;
        for (float s : samples) spread = std::max(spread, std::fabs(s - latest));
        const float eye = i < eyeWeights.size() ? eyeWeights[i] : 1.f;
        // A constant channel has spread 0 and so gets a plain mean; a jump makes old samples fade
        // quickly, which limits lag.
        const float decay = std::fabs(1.f / eye) * strengths[i] * spread;
        float sum = 0.f, total = 0.f;
        for (int k = 0; k < window; ++k) {
            // With newest 1 and window 5, slot 0 has age 1 and slot 2 age 4.
            const int age = (newest - k + window) % window;
            const float w = std::exp(-float(age) * decay);
            sum += w * samples[size_t(k)];
            total += w;
        }
        weights[i] = sum / (total + 0.0001f);
    }
}
