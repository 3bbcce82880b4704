#ifndef FACE_ALIGNMENT_FACE_TRACK_STATE_H_
#define FACE_ALIGNMENT_FACE_TRACK_STATE_H_

#include <cstdint>
#include <vector>

#include <opencv2/core/types.hpp>

#include "face_alignment/landmark_stabilizer.h"

// What the face alignment library keeps of one face between frames.
struct FaceTrackState {
    static constexpr int kStabilizerWindow = 10;

    // Empty lists, two fresh stabilisers of window 10, the given mode.
    explicit FaceTrackState(int32_t mode);

    // Empties the dense stabiliser's frames and the dense similarity record;
    // trackers, the sparse side and the mode stay.
    void ClearDenseMemory();

    // The face's own alignment mode: 1 sparse, 2 dense.
    int32_t mode;
    // The 117-point sparse shape after its stabiliser; tracking starts from it.
    std::vector<cv::Point2f> sparse_shape;
    // Output points and visibilities of the last alignment step (130 or 256).
    std::vector<cv::Point2f> previous_shape;
    std::vector<float> previous_visibility;
    LandmarkStabilizer sparse_stabilizer;
    LandmarkStabilizer dense_stabilizer;
    // Similarity records of the sparse and dense crops: empty or (scale,
    // angle, mean x, mean y, reference mean x, reference mean y).
    std::vector<float> sparse_similarity;
    std::vector<float> dense_similarity;
    // Number of the handle's track call that last tracked this face.
    uint64_t last_track_call = 0;
};

#endif  // FACE_ALIGNMENT_FACE_TRACK_STATE_H_
