/*
 * Sets up one face's memory between frames and empties its dense part on request.
 */
#include "face_alignment/face_track_state.h"

FaceTrackState::FaceTrackState(int32_t mode)
    : mode(mode), sparse_stabilizer(kStabilizerWindow), dense_stabilizer(kStabilizerWindow) {}

void FaceTrackState::ClearDenseMemory() {
    dense_stabilizer.ClearFrames();
    dense_similarity.clear();
}
