/*
 * Turns the successive positions of one facial part into an averaged shake percentage. Each update
 * checks the newest vector and queues it in `recent`; once three are held, the middle one is
 * compared with the path between the outer two, and the result joins `values`, whose full window
 * is averaged into `mean_jitter`. The oldest position then drops out, so consecutive triples
 * overlap by two positions.
 */
#include "face_alignment/part_jitter_tracker.h"

#include <algorithm>
#include <cmath>

namespace {

float SquaredDistance(const float* p, const float* q, int size) {
    float sum = 0.0f;
    for (int i = 0; i < size; ++i) {
        const float d = p[i] - q[i];
        sum += d * d;
    }
    return sum;
}

// The larger of width and height of the points' bounding box.
float BoxSize(const float* v, int size) {
    float min_x = 99999.9f, min_y = 99999.9f, max_x = -99999.9f, max_y = -99999.9f;
    for (int i = 0; i + 1 < size; i += 2) {
        min_x = std::min(min_x, v[i]);
        max_x = std::max(max_x, v[i]);
        min_y = std::min(min_y, v[i + 1]);
        max_y = std::max(max_y, v[i + 1]);
    }
    return std::max(max_x - min_x, max_y - min_y);
}

}  // namespace

void PartJitterTracker::Update(const float* v, int size) {
    bool any_non_negative = false;
    bool all_finite = true;
    for (int i = 0; i < size; ++i) {
        all_finite = all_finite && std::isfinite(v[i]);
        any_non_negative = any_non_negative || v[i] >= 0.0f;
    }
    // A part of another length than the vectors held starts over as well.
    const bool other_length = !recent.empty() && recent.back().size() != static_cast<size_t>(size);
    // After a reset the next two accepted updates only refill `recent`, so no triple spans the
    // gap, and `mean_jitter` stays at its old value until a full window has gathered again.
    if (size < 2 || !all_finite || !any_non_negative || other_length) {
        recent.clear();
        values.clear();
        return;
    }
    std::vector<float> slot = std::move(spare_);
    slot.assign(v, v + size);
    recent.push_back(std::move(slot));
    if (recent.size() < 3) {
        return;
    }
    const std::vector<float>& q0 = recent[0];
    const std::vector<float>& q1 = recent[1];
    const std::vector<float>& q2 = recent[2];
    const float n = static_cast<float>(size / 2);
    const float s = BoxSize(q1.data(), size);

    float along = 0.0f, length = 0.0f;
    // The whole part counts as one point in `size` dimensions, and t says where Q1 projects onto
    // the line from Q0 to Q2. Points (0,0) and (10,0), both shifted by (1,1) and then by (2,0),
    // give along 4, length 8, t 0.5, rms 1 and, with s 10, a jitter of 10.
    for (int i = 0; i < size; ++i) {
        const float d = q2[i] - q0[i];
        along += d * (q1[i] - q0[i]);
        length += d * d;
    }
    // Q0 = Q2 leaves no path: measured against the nearer end, as for t outside [0, 1].
    const float t = length > 0.0f ? along / length : -1.0f;
    float rms;
    if (t >= 0.0f && t <= 1.0f) {
        float sum = 0.0f;
        for (int i = 0; i < size; ++i) {
            const float d = q1[i] - (q0[i] + t * (q2[i] - q0[i]));
            sum += d * d;
        }
        rms = std::sqrt(sum / n);
    } else {
        rms = std::min(std::sqrt(SquaredDistance(q1.data(), q0.data(), size) / n),
                       std::sqrt(SquaredDistance(q1.data(), q2.data(), size) / n));
    }
    // q0, q1 and q2 refer into `recent`, so this may happen only after their last use.
    spare_ = std::move(recent.front());
    recent.erase(recent.begin());

    // A part of size 0 has no jitter in percent of its size.
    const float jitter = s > 0.0f ? 100.0f * rms / s : 0.0f;
    if (!(s > 0.0f) || !std::isfinite(jitter)) {
        return;
    }
    values.push_back(jitter);
    // With a window of 30 the first mean needs 32 positions in a row; 29 values then remain, so
    // each further recorded value renews the mean.
    if (static_cast<int>(values.size()) >= window) {
        float sum = 0.0f;
        for (float value : values) {
            sum += value;
        }
        mean_jitter = sum / static_cast<float>(values.size());
        values.erase(values.begin());
    }
}
