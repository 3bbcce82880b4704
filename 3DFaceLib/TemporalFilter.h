#ifndef NIMBO_3DFACELIB_TEMPORALFILTER_H_
#define NIMBO_3DFACELIB_TEMPORALFILTER_H_

#include <utility>
#include <vector>

#include "3DFaceLib/VQFaceFeature.h"

// Temporal state of one face's expression weights: a ring buffer per channel
// and the recent eye-openness features that steady the two blink channels
// (22 and 42) while the eyes are still. A plain copyable value.
class TemporalFilter {
public:
    // Sizes the buffers (all zero) for count channels. false, with nothing
    // changed, when count <= 0, a list does not have count entries, or a
    // window lies outside 1 … 1000.
    bool init(const std::vector<int>& windows, int count, const std::vector<float>& strengths);
    // True after a successful init.
    bool ready() const { return count > 0 && histories.size() == size_t(count); }
    // Forgets the samples written (counts to 0); buffers and positions stay.
    void reset();
    // Appends the first two values (0 for missing ones), keeping at most
    // windows[22] entries.
    void push_back_facefeature(const std::vector<float>& feature);
    // count copies of base, channels 22 and 42 multiplied by 1 … 11: 11 when
    // that eye's feature sits at its recent weighted mean, near 1 when it
    // moved by much more than 0.03. Needs at least one feature entry.
    std::vector<float> calc_eye_weightByFaceFeature(const float base) const;

    // Writes weights[0 … count) into the ring buffers.
    void push(const float* weights);
    // weights[i] ← the filtered value of channel i: the newest sample for
    // the first windows[i] samples, then an exponentially aged mean whose
    // decay grows with the window's spread and shrinks with eyeWeights[i].
    void filter(float* weights, const std::vector<float>& eyeWeights) const;

    std::vector<int> windows;
    std::vector<float> strengths;
    VQFaceFeature feature;
    std::vector<std::vector<float>> histories;
    // Oldest first.
    std::vector<std::pair<float, float>> featureHistory;
    std::vector<int> positions;
    std::vector<int> counts;
    int count = 0;
};

#endif  // NIMBO_3DFACELIB_TEMPORALFILTER_H_
