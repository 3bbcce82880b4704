/*
 * Derives a detection orientation from the roll angles of faces the platform has already found,
 * and supplies the matching rectangle transform. A face's roll is sorted into one of four
 * 90-degree sectors; the list version consults at most the first two faces. The functions keep no
 * state.
 */
#include "sdk/detectors/system_face_info.h"

#include <cmath>

namespace vqailib {

DeviceOrientation SystemFacePreferOrientation(const SystemFaceInfo& face, DeviceOrientation orientation,
                                              bool mirrored) {
    // A NaN would fail every comparison below and come out as the 180 orientation.
    if (!face.has_roll_angle || !std::isfinite(face.roll_angle)) {
        return VQ_ORIENTATION_UNKNOWN;
    }
    // Into [0, 360) first: a roll of -90 is the same face as one of 270.
    float r = std::fmod(std::round(face.roll_angle), 360.0f);
    if (r < 0.0f) {
        r += 360.0f;
    }
    // The sector holds 316..359 and 0..45, so a roll of 45 lands here while -45 becomes 315 and
    // gives UP.
    if (r < 46.0f || r > 315.0f) {
        return mirrored ? VQ_ORIENTATION_90 : VQ_ORIENTATION_270;
    }
    if (r >= 226.0f) {
        return VQ_ORIENTATION_UP;
    }
    if (r >= 136.0f) {
        return mirrored ? VQ_ORIENTATION_270 : VQ_ORIENTATION_90;
    }
    return VQ_ORIENTATION_180;
}

DeviceOrientation PreferDetectOrientationFromSystemFace(const std::vector<SystemFaceInfo>& faces,
                                                        DeviceOrientation current, bool mirrored) {
    if (faces.empty()) {
        return VQ_ORIENTATION_UNKNOWN;
    }
    const DeviceOrientation first = SystemFacePreferOrientation(faces[0], current, mirrored);
    if (faces.size() == 1) {
        return first;
    }
    const DeviceOrientation second = SystemFacePreferOrientation(faces[1], current, mirrored);
    // The second face can only confirm the current orientation, which avoids a needless turn when
    // two faces disagree.
    if (second == current && first != current) {
        return current;
    }
    return first;
}

VQAffineTransform SystemFacePreferRectTransformWithOrientation(DeviceOrientation o, VQAIPoint2f size,
                                                               bool mirrored) {
    const float w = size.x;
    const float h = size.y;
    // Width or height is added exactly where a coefficient is -1, to shift the flipped axis back
    // into the frame; keep the two in step when changing an entry.
    switch (o) {
        case VQ_ORIENTATION_UP:
            return mirrored ? VQAffineTransform(0, 1, -1, 0, w, 0) : VQAffineTransform(0, 1, 1, 0, 0, 0);
        case VQ_ORIENTATION_270:
            return mirrored ? VQAffineTransform(1, 0, 0, 1, 0, 0) : VQAffineTransform(1, 0, 0, -1, 0, h);
        case VQ_ORIENTATION_180:
            return mirrored ? VQAffineTransform(0, -1, 1, 0, 0, h) : VQAffineTransform(0, -1, -1, 0, w, h);
        case VQ_ORIENTATION_90:
            return mirrored ? VQAffineTransform(-1, 0, 0, -1, w, h) : VQAffineTransform(-1, 0, 0, 1, w, 0);
        default:
            return VQAffineTransform();
    }
}

}  // namespace vqailib
