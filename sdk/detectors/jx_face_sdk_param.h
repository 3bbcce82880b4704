#ifndef SDK_DETECTORS_JX_FACE_SDK_PARAM_H_
#define SDK_DETECTORS_JX_FACE_SDK_PARAM_H_

namespace vqailib {

// Settings of a face SDK object. Hosts change them in place between frames
// through the object's GetSDKParam; the object reads them without a lock.
// The field order and types are part of the host interface.
struct JXFaceSDKParam {
    // Align each tracked face afresh from its rectangle instead of tracking
    // it from its previous landmarks.
    bool align_by_detect = false;
    // Detect on a growing interval (else on every frame).
    bool adaptive_interval = true;
    // Upper bound of that interval, in frames.
    int max_detect_interval = 15;
    // Failed tracking steps of a face that reuse its last landmarks before
    // the face is dropped.
    int track_fail_tolerance = 0;
    // The 3D fit also builds the face's perspective record.
    bool build_perspective = true;
    // Vertical field of view of the camera in degrees (<= 1 means 60).
    float camera_fov = 60.0f;
    // Landmark merge mode 2 instead of 1.
    bool merge_mode_2 = false;
    // Detect the first frame after construction or reset on the caller's
    // thread, before alignment.
    bool sync_detect_first_frame = false;
    // Every detection on the caller's thread.
    bool sync_detect = false;
    // Landmarks in the face records moved by half a pixel.
    bool half_pixel_shift = false;
    // 3D fitting runs when exactly 1.
    int enable_3d = 1;
    // Expression level and mesh type of the 3D fit.
    int expression_level = 1;
    int mesh_type = 1;
    // Image-based network fitting instead of landmark fitting.
    bool deep_fitting = false;
    // When positive, no detection while this many faces are tracked.
    int max_face_count = 0;
};

}  // namespace vqailib

#endif  // SDK_DETECTORS_JX_FACE_SDK_PARAM_H_
