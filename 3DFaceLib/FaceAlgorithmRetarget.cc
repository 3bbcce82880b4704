/*
 * Turns fitted expression weights into output slot values and back. Two index orders are in use,
 * the 46 raw components and the 52 slots, and the same number means different things in each. On
 * the way out, a remap fills or scales the slots and then applies the mouth and the eye
 * corrections. On the way back, slots are gathered into components and go through the same
 * level-dependent reshaping that the forward getter applies to the stored weights. The kiss tests
 * are plain thresholds, one for each order.
 */
#include <algorithm>
#include <cmath>

#include "3DFaceLib/BlendshapeSlots.h"
#include "3DFaceLib/FaceAlgorithm.h"

// Raw expression weights to the 52 output slots and back. Components are
// named by the slot they feed: 0/1 eyeBlink, 14/15 browDown, 16 browInnerUp,
// 17/18 browOuterUp, 20 jawLeft, 21 jawOpen, 22 jawRight, 23/24 mouthLeft/
// Right, 25/26 mouthFrown, 27/28 mouthSmile, 38 mouthFunnel, 39 mouthPucker,
// 42 noseSneer. Arithmetic marked as such runs in double on float inputs.

namespace {

double Clamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

// The per-level reshaping of 46 raw V3 weights, in place; below level 2 the
// blinks are read from blink_source.
void ReshapeByLevel(std::vector<float>& r, const std::vector<float>& blink_source, int level) {
    // Low levels stretch the useful range of some components and split signed ones. Jaw opening
    // loses a dead zone of 0.05 and is divided by 0.8, so 0.45 becomes 0.5 and 0.85 or more
    // becomes 1.
    if (level < 2) {
        if (r[21] >= 0) r[21] = float(std::min(std::max(double(r[21]) - 0.05, 0.0) / 0.8, 1.0));
        // A signed component is split in two one-sided ones: -0.3 in 20 becomes 0.3 in 22 and 0 in
        // 20. When the value is not negative, the partner keeps its raw weight. The next three
        // blocks work alike.
        if (r[20] < 0) {
            r[22] = -r[20];
            r[20] = 0.f;
        }
        if (r[23] < 0) {
            r[24] = -r[23];
            r[23] = 0.f;
        }
        if (r[27] < 0) {
            r[25] = -r[27];
            r[27] = 0.f;
        }
        if (r[28] < 0) {
            r[26] = -r[28];
            r[28] = 0.f;
        }
        if (r[38] >= 0) r[38] = float(std::min(double(r[38]) / 0.7, 1.0));
        // Nothing is clamped here: 0.6 becomes 0.2 and 0 becomes -0.1.
        r[14] = float((double(r[14]) - 0.2) * 0.5);
        r[15] = float((double(r[15]) - 0.2) * 0.5);
        // Blinks under 0.1 read as open and those from 0.7 up as fully closed; 0.4 gives 0.5.
        r[0] = float(std::min(std::max(double(blink_source[0]) - 0.1, 0.0) / 0.6, 1.0));
        r[1] = float(std::min(std::max(double(blink_source[1]) - 0.1, 0.0) / 0.6, 1.0));
    } else {
        for (size_t i = 0; i < r.size(); ++i) {
            double v = r[i];
            // Components 14 to 18 are damped before the clamp, so 1.2 ends as 0.9 and not 0.75.
            // Signed components are not split at these levels and can stay negative.
            if (i == 16 || i == 17 || i == 18) v *= 0.75;
            if (i == 14 || i == 15) v *= 0.75;
            r[i] = float(Clamp(v, -1.0, 1.0));
        }
    }
    r[42] = 0.f;
}

// A copy of at least 52 weights; missing slots read 0.
std::vector<float> SlotCopy(const std::vector<float>& weights) {
    std::vector<float> out = weights;
    // Padding lets the fixed slot indices be used without further checks; a longer input keeps its
    // extra entries.
    if (out.size() < size_t(kVQFace3DSlotCount)) out.resize(size_t(kVQFace3DSlotCount), 0.f);
    return out;
}

}  // namespace

std::vector<float> FaceAlgorithm::getRetargetedExpressionWeights_V3() {
    std::vector<float> r = expression_weights;
    // Fewer than 46 raw weights is no V3 fit: nothing to reshape.
    if (external_weights || r.size() < size_t(kVQFace3DV3ComponentCount)) return r;
    // Works on a copy, so expression_weights stays raw and repeated calls do not reshape it twice.
    ReshapeByLevel(r, expression_weights, expression_level);
    return r;
}

std::vector<float> FaceAlgorithm::remapAppleExpressionWeights_V3(const std::vector<float>& weights46,
                                                                 const float* pose) {
    std::vector<float> out(size_t(kVQFace3DSlotCount), 0.f);
    for (int s = 0; s < kVQFace3DSlotCount; ++s) {
        // A negative index marks a slot that no component feeds. Such slots, and those whose
        // component is beyond the input, stay 0.
        const int c = kVQFace3DSlotTable[s].v3_index;
        if (c >= 0 && size_t(c) < weights46.size()) out[size_t(s)] = weights46[size_t(c)];
    }
    retargetAppleMouthWeights(out, pose);
    retargetAppleEyeWeights(out, pose);
    return out;
}

std::vector<float> FaceAlgorithm::remapAppleExpressionWeights(const std::vector<float>& weights52,
                                                              const float* pose) {
    std::vector<float> out = SlotCopy(weights52);
    for (size_t i = 0; i < out.size(); ++i) {
        double v = out[i];
        // Slot 0 meets both conditions and is scaled by 0.5625 in total, while 13, 15 and 18 are
        // scaled by 0.75.
        if (i == 0 || i == 13 || i == 18) v *= 0.75;
        if (i == 0 || i == 15) v *= 0.75;
        out[i] = float(Clamp(v, -1.0, 1.0));
    }
    retargetAppleMouthWeights(out, pose);
    retargetAppleEyeWeights(out, pose);
    return out;
}

// Moves part of the upper and lower lip weights into slot 19, less so as the head turns. Indices
// are output slots here, so 38 is not the component 38 of ReshapeByLevel. A vector shorter than 52
// is left untouched.
void FaceAlgorithm::retargetAppleMouthWeights(std::vector<float>& w, const float* pose) {
    if (w.size() < size_t(kVQFace3DSlotCount)) return;
    const double yaw = pose ? std::fabs(double(pose[1])) : 0.0;
    // The factor is 1 up to a yaw of 20, 0.75 at 30 and 0.5 from 40 on. A null pose counts as yaw
    // 0.
    const float c = float(1.0 + (-0.5 * Clamp(yaw - 20.0, 0.0, 20.0)) / 20.0);
    const float d = 0.5f * c, q = 0.25f * c;
    float f = 0.f;
    if (w[31] > 0) {  // mouthUpperUpLeft, with its right side
        // The share is taken before the slot shrinks. At yaw 0 a weight of 0.4 adds 0.2 to f and
        // keeps 0.2. The right side shrinks by the same factor but adds nothing.
        f += d * w[31];
        w[31] *= 1.f - d;
        w[32] *= 1.f - d;
    }
    if (w[10] > 0) {  // mouthLowerDownLeft, with its right side
        f += d * w[10];
        w[10] *= 1.f - d;
        w[27] *= 1.f - d;
    }
    if (w[41] > 0) {  // mouthRollUpper
        f += q * w[41];
        w[41] *= 1.f - q;
    }
    if (w[38] > 0) {  // mouthShrugUpper
        f += q * w[38];
        w[38] *= 1.f - q;
    }
    w[19] = float(std::min(double(w[19]) + double(f), 1.0));
}

// Pushes slots 22 and 42 towards their ends: 0.9 becomes 0.99, 0.95 is capped at 1, 0.1 becomes
// 0.08, and values from 0.2 to 0.8 stay.
void FaceAlgorithm::retargetAppleEyeWeights(std::vector<float>& w, const float*) {
    if (w.size() < size_t(kVQFace3DSlotCount)) return;
    for (size_t s : {size_t(22), size_t(42)})
        if (double(w[s]) > 0.8) w[s] = float(double(w[s]) * 1.1);
    for (size_t s : {size_t(22), size_t(42)})
        if (double(w[s]) < 0.2) w[s] = float(double(w[s]) * 0.8);
    for (size_t s : {size_t(22), size_t(42)}) w[s] = std::min(w[s], 1.f);
}

std::vector<float> FaceAlgorithm::getInvertRetargetExrpressionWeights(const std::vector<float>& weights52) {
    std::vector<float> v = SlotCopy(weights52);
    // Both sides of a pair get their mean, so 0.2 and 0.6 both become 0.4 and it does not matter
    // which side the index map reads.
    for (const auto& pair : {std::make_pair(10, 27), std::make_pair(31, 32), std::make_pair(4, 50)}) {
        const float mean = (v[size_t(pair.first)] + v[size_t(pair.second)]) * 0.5f;
        v[size_t(pair.first)] = v[size_t(pair.second)] = mean;
    }
    std::vector<float> r(size_t(kVQFace3DV3ComponentCount), 0.f);
    for (const auto& entry : v3_index_to_slot) {
        if (entry.first >= 0 && entry.first < kVQFace3DV3ComponentCount && entry.second >= 0 &&
            entry.second < kVQFace3DSlotCount)
            r[size_t(entry.first)] = v[size_t(entry.second)];
    }
    // Keeps the blinks as they were before reshaping, since r is changed in place.
    const std::vector<float> blinks = r;
    ReshapeByLevel(r, blinks, expression_level);
    return r;
}

// Reads output slots. A pucker of 0.1 needs a funnel above -0.1, one above 0.2 counts by itself,
// and a jaw opening of 0.3 or more rules out both.
bool FaceAlgorithm::KissExpressDetect(const std::vector<float>& w, int) {
    if (w.size() < 29) return false;
    const double pucker = w[6], funnel = w[28], jaw_open = w[19];
    return ((pucker > 0 && funnel > -0.1) || pucker > 0.2) && jaw_open < 0.3;
}

// The same test on raw component order, with a tighter funnel limit of -0.05.
bool FaceAlgorithm::KissExpressDetect_V3(const std::vector<float>& w, int) {
    if (w.size() < 40) return false;
    const double pucker = w[39], funnel = w[38], jaw_open = w[21];
    return ((pucker > 0 && funnel > -0.05) || pucker > 0.2) && jaw_open < 0.3;
}
