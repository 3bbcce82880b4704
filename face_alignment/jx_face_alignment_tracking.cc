// Alignment, tracking and the setters of the flat interface.

#include <cmath>
#include <vector>

#include "face_alignment/face_track_rules.h"
#include "face_alignment/jx_face_alignment_handle.h"

namespace {

constexpr int kNullHandle = -99;
constexpr int kBadImage = -110;
constexpr int kNullData = -111;
constexpr int kFaceDropped = -10000;

// -99, -111 or -110 for what no step can work on; 0 otherwise.
int CheckAlignmentCall(const jx_face_alignment_handle_t* handle, const jx_face_shape_t* result,
                       const jx_image_t& image) {
    // The pointers come first, then the pixel data, then the size, so a call with several faults
    // gets the code of the earliest test. Only formats 6 and 7 are looked at here; other values go
    // on to the alignment steps.
    if (handle == nullptr || result == nullptr) {
        return kNullHandle;
    }
    if (image.data == nullptr) {
        return kNullData;
    }
    if (image.width <= 0 || image.height <= 0) {
        return kBadImage;
    }
    // The chroma planes of NV21 and NV12 cover 2 x 2 pixels each.
    if ((image.format == 6 || image.format == 7) && (image.width % 2 != 0 || image.height % 2 != 0)) {
        return kBadImage;
    }
    return 0;
}

// Touches the smoothing only: the faces stay in the map with their ids, modes and call numbers.
void ClearDenseMemory(jx_face_alignment_handle_t* handle) {
    for (auto& face : handle->faces) {
        face.second.ClearDenseMemory();
    }
}

// Called only after the alignment steps returned 0, which is what keeps the caller's result
// unchanged on failure.
void WriteResult(const std::vector<cv::Point2f>& points, const std::vector<float>& visibility, float score,
                 float occlusion, jx_face_shape_t* result) {
    result->score = score;
    result->occlusion = occlusion;
    FillFaceShape(points, visibility, result);
}

// An unknown id starts from the rectangle and enters the map only if it passes KeepNewFace; a
// known id continues from its stored state and leaves the map if it fails KeepKnownFace. The
// caller must have run CheckAlignmentCall, as nothing is checked again here.
int TrackFace(jx_face_alignment_handle_t* handle, int32_t face_id, const jx_rect_t& rect, jx_face_shape_t* result,
              const jx_image_t& image) {
    // Counted before the alignment, so a call that fails later still ages the other faces; a call
    // refused by CheckAlignmentCall does not.
    const uint64_t call = ++handle->track_calls;
    for (auto it = handle->faces.begin(); it != handle->faces.end();) {
        // call - 1 - last_track_call is the number of calls the face has missed. With a last call
        // of 5, call 1029 gives 1023 and keeps it, call 1030 gives 1024 and releases it. Stored
        // numbers come from earlier calls, so the unsigned subtraction cannot wrap.
        const bool stale = call - 1 - it->second.last_track_call >= jx_face_alignment_handle_t::kStaleTrackCalls;
        it = stale ? handle->faces.erase(it) : std::next(it);
    }
    JXFaceAlignment& engine = *handle->alignment;
    std::vector<cv::Point2f> points;
    std::vector<float> visibility;
    float score = 0.0f, occlusion = 0.0f;
    auto known = handle->faces.find(face_id);
    // The sweep above runs first, so a stale face whose own id is asked for now is treated as new
    // and starts from the rectangle.
    if (known == handle->faces.end()) {
        FaceTrackState state(engine.GetMode());
        const int code = engine.AlignFromRect(rect, state, points, visibility, score, image, occlusion);
        if (code != 0) {
            return code;
        }
        // Gives the stored state the visibility of this first result, before the state is moved
        // into the map.
        state.previous_visibility = visibility;
        // Written before the keep test, so a dropped face still hands its shape to the caller
        // together with -10000.
        WriteResult(points, visibility, score, occlusion, result);
        const int outside = CountOutsidePoints(points, image.width, image.height);
        if (!KeepNewFace(score, occlusion, outside, points.size())) {
            return kFaceDropped;
        }
        state.last_track_call = call;
        handle->faces.emplace(face_id, std::move(state));
        return 0;
    }
    FaceTrackState& state = known->second;
    // Set before the alignment, so an attempt that fails still counts as tracked; the face then
    // stays in the map.
    state.last_track_call = call;
    const int code = engine.AlignFromShape(state, points, visibility, score, occlusion, image);
    if (code != 0) {
        return code;
    }
    WriteResult(points, visibility, score, occlusion, result);
    const int outside = CountOutsidePoints(points, image.width, image.height);
    if (!KeepKnownFace(score, handle->confidence_threshold, occlusion, outside, points.size())) {
        // Ends the life of the object state refers to, so state must not be used after this line.
        handle->faces.erase(known);
        return kFaceDropped;
    }
    return 0;
}

}  // namespace

extern "C" {

int jx_face_alignment_set_threshold(jx_face_alignment_handle_t* handle, float threshold) {
    return JXGuardedCall(__func__, [&] {
        if (handle == nullptr) {
            return kNullHandle;
        }
        // The negated comparison also refuses NaN, for which both threshold > 1 and threshold >= 0
        // are false. The limits 0 and 1 themselves are accepted.
        if (threshold > 1.0f || !(threshold >= 0.0f)) {
            // The name is written out because __func__ inside the lambda would name its call
            // operator.
            JXLogLine('E', JX_LOG_COMPONENT, "jx_face_alignment_set_threshold",
                      "out of confidence threshold range: %f\n", static_cast<double>(threshold));
            return -1;
        }
        handle->confidence_threshold = threshold;
        return 0;
    });
}

int jx_face_alignment_set_mode(jx_face_alignment_handle_t* handle, int32_t mode) {
    return JXGuardedCall(__func__, [&] {
        if (handle == nullptr) {
            return kNullHandle;
        }
        // Compared before SetMode, since afterwards GetMode could no longer show whether the value
        // changed.
        if (mode != handle->alignment->GetMode()) {
            ClearDenseMemory(handle);
        }
        return handle->alignment->SetMode(mode);
    });
}

int jx_face_alignment_set_merge_mode(jx_face_alignment_handle_t* handle, int32_t merge_mode) {
    return JXGuardedCall(__func__, [&] {
        if (handle == nullptr) {
            return kNullHandle;
        }
        if (merge_mode != handle->alignment->GetMergeMode()) {
            ClearDenseMemory(handle);
        }
        return handle->alignment->SetMergeMode(merge_mode);
    });
}

int jx_face_alignment_set_face_mode(jx_face_alignment_handle_t* handle, int32_t face_id, int32_t mode) {
    return JXGuardedCall(__func__, [&] {
        if (handle == nullptr) {
            return kNullHandle;
        }
        const int32_t handle_mode = handle->alignment->GetMode();
        // With the handle in mode 1 a request for 2 gives -1; with the handle in mode 2 a face may
        // be lowered to 1. This test comes before the id lookup, so it also decides the code for
        // an unknown id.
        if (mode > handle_mode) {
            JXLogLine('E', JX_LOG_COMPONENT, "jx_face_alignment_set_face_mode",
                      "global face mode: %d, can't match new mode: %d\n", handle_mode, mode);
            return -1;
        }
        auto face = handle->faces.find(face_id);
        if (face == handle->faces.end()) {
            JXLogLine('E', JX_LOG_COMPONENT, "jx_face_alignment_set_face_mode", "not found face id: %d\n", face_id);
            return -1;
        }
        // Setting the same mode again keeps the smoothing already built up.
        if (mode != face->second.mode) {
            face->second.mode = mode;
            face->second.ClearDenseMemory();
        }
        return 0;
    });
}

int jx_face_alignment_align(jx_face_alignment_handle_t* handle, jx_rect_t rect, jx_face_shape_t* result,
                            jx_image_t image) {
    return JXGuardedCall(__func__, [&] {
        int code = CheckAlignmentCall(handle, result, image);
        if (code != 0) {
            return code;
        }
        JXFaceAlignment& engine = *handle->alignment;
        // A temporary state that carries the shape from the rectangle step into the refinements
        // and is gone when the call returns, so the tracked faces are neither read nor changed.
        FaceTrackState state(engine.GetMode());
        std::vector<cv::Point2f> points;
        std::vector<float> visibility;
        float score = 0.0f, occlusion = 0.0f;
        code = engine.AlignFromRect(rect, state, points, visibility, score, image, occlusion);
        // Two further passes, each starting from the state the previous step left; a non-zero code
        // stops the loop and is returned. Note that AlignFromShape takes the occlusion before the
        // image, AlignFromRect after it.
        for (int refine = 0; refine < 2 && code == 0; ++refine) {
            code = engine.AlignFromShape(state, points, visibility, score, occlusion, image);
        }
        if (code != 0) {
            return code;
        }
        WriteResult(points, visibility, score, occlusion, result);
        return 0;
    });
}

int jx_face_alignment_track(jx_face_alignment_handle_t* handle, int32_t face_id, jx_rect_t rect,
                            jx_face_shape_t* result, jx_image_t image) {
    return JXGuardedCall(__func__, [&] {
        const int code = CheckAlignmentCall(handle, result, image);
        // The check must come first, because TrackFace dereferences the handle at once.
        return code != 0 ? code : TrackFace(handle, face_id, rect, result, image);
    });
}

int jx_face_alignment_reset(jx_face_alignment_handle_t* handle) {
    return JXGuardedCall(__func__, [&] {
        if (handle == nullptr) {
            return kNullHandle;
        }
        // track_calls is not reset, which is harmless to the ageing test because later faces store
        // numbers from the same running count.
        handle->faces.clear();
        return 0;
    });
}

}  // extern "C"
