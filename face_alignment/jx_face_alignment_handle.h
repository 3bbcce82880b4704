#ifndef FACE_ALIGNMENT_JX_FACE_ALIGNMENT_HANDLE_H_
#define FACE_ALIGNMENT_JX_FACE_ALIGNMENT_HANDLE_H_

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>

#include "face_alignment/face_track_state.h"
#include "face_alignment/jx_face_alignment.h"
#include "face_alignment/jx_face_alignment_api.h"
#include "face_alignment/jx_log.h"
#include "face_alignment/pose_estimator.h"

// What a handle of the flat interface owns.
struct jx_face_alignment_handle_t {
    // Minimum score for keeping a known face in track.
    float confidence_threshold = 0.88f;
    std::unique_ptr<JXFaceAlignment> alignment;
    // Null in every handle the interface creates: no pose model ships.
    std::unique_ptr<PoseEstimator> pose_estimator;
    // The tracked faces by id.
    std::map<int32_t, FaceTrackState> faces;
    // Track calls so far; a face not tracked during the last
    // kStaleTrackCalls of them is released.
    uint64_t track_calls = 0;
    static constexpr uint64_t kStaleTrackCalls = 1024;
};

// The lock every interface call but the version query holds for its whole
// run, across all handles.
extern std::mutex g_jx_face_alignment_mutex;

// Prints "exception: <what>" for function.
void JXReportException(const char* function, const std::exception* error);

// Runs body under the interface lock and returns its code; an exception
// leaving it is reported and gives -1, with the lock released.
template <typename Body>
int JXGuardedCall(const char* function, Body&& body) {
    try {
        std::lock_guard<std::mutex> lock(g_jx_face_alignment_mutex);
        return body();
    } catch (const std::exception& error) {
        JXReportException(function, &error);
    } catch (...) {
        JXReportException(function, nullptr);
    }
    return -1;
}

#endif  // FACE_ALIGNMENT_JX_FACE_ALIGNMENT_HANDLE_H_
