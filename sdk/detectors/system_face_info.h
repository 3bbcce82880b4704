#ifndef SDK_DETECTORS_SYSTEM_FACE_INFO_H_
#define SDK_DETECTORS_SYSTEM_FACE_INFO_H_

#include <vector>

#include "sdk/foundation/affine_transform.h"
#include "sdk/foundation/device_orientation.h"
#include "sdk/foundation/vqai_types.h"

namespace vqailib {

// One face the platform's own detector reported, filled by the host. The
// face SDK reads only these fields.
struct SystemFaceInfo {
    VQAIRect4f bounds;            // normalised to 0..1
    bool has_roll_angle = false;  // roll_angle is meaningful
    float roll_angle = 0.0f;      // degrees
};

// The orientation a frame should be turned to so that this face stands
// upright: 0 without a roll angle (or a roll that is not finite); else the
// roll rounded to the nearest degree and taken into [0, 360): below 46 or
// above 315 gives 2 (4 when mirrored), 226-315 gives 1, 136-225 gives 4
// (2 when mirrored), 46-135 gives 3. The orientation argument is not read.
DeviceOrientation SystemFacePreferOrientation(const SystemFaceInfo& face, DeviceOrientation orientation,
                                              bool mirrored);

// 0 without faces; the first face's preference; with two or more faces the
// current orientation when the second face prefers it and the first does not.
DeviceOrientation PreferDetectOrientationFromSystemFace(const std::vector<SystemFaceInfo>& faces,
                                                        DeviceOrientation current, bool mirrored);

// Transform from the platform's face rectangles into the frame of orientation
// o for a frame of size.x by size.y; the identity for orientations beyond 1..4.
VQAffineTransform SystemFacePreferRectTransformWithOrientation(DeviceOrientation o, VQAIPoint2f size,
                                                               bool mirrored);

}  // namespace vqailib

#endif  // SDK_DETECTORS_SYSTEM_FACE_INFO_H_
