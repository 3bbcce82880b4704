#ifndef FACE_ALIGNMENT_PART_JITTER_TRACKER_H_
#define FACE_ALIGNMENT_PART_JITTER_TRACKER_H_

#include <vector>

// Measures how much one facial part shakes: for every three consecutive part
// positions, the root-mean-square distance of the middle one from the straight
// path between the outer two, in percent of the part's size; `mean_jitter` is
// the mean of the last `window` such values.
struct PartJitterTracker {
    // Up to three part vectors (x0, y0, x1, y1, ...), oldest first.
    std::vector<std::vector<float>> recent;
    // Jitter values, oldest first; fewer than `window` between updates.
    std::vector<float> values;
    float mean_jitter = 0.0f;
    int window = 30;

    // Takes the part's newest points (size floats, x and y per point). A part
    // with every coordinate negative, or any coordinate not finite, empties
    // `recent` and `values` and keeps `mean_jitter`. A jitter value that is not
    // finite (a part of size 0) is not recorded. A vector of another length
    // than those held starts the tracker over, like a negative part.
    void Update(const float* v, int size);

private:
    // Storage of the dropped oldest vector, reused for the next one.
    std::vector<float> spare_;
};

#endif  // FACE_ALIGNMENT_PART_JITTER_TRACKER_H_
