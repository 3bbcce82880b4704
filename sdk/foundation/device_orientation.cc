/*
 * Turns an orientation code into an angle, its inverse or a transform into the upright frame,
 * using stateless functions that treat unlisted codes as upright.
 */
#include "sdk/foundation/device_orientation.h"

namespace vqailib {

float ComputeAngle(DeviceOrientation o) {
    switch (o) {
        case VQ_ORIENTATION_270:
            return 270.0f;
        case VQ_ORIENTATION_180:
            return 180.0f;
        case VQ_ORIENTATION_90:
            return 90.0f;
        default:
            return 0.0f;
    }
}

DeviceOrientation ComputeReverseOrientation(DeviceOrientation o) {
    if (o >= VQ_ORIENTATION_270 && o <= VQ_ORIENTATION_90) {
        // The two quarter turns add up to 6, and 3 is its own partner.
        return static_cast<DeviceOrientation>(6 - o);
    }
    return VQ_ORIENTATION_UP;
}

VQAffineTransform ComputeFaceTransform(DeviceOrientation o, float w, float h, bool /*mirror*/) {
    switch (o) {
        case VQ_ORIENTATION_270:
            // With w = 640, the point (100, 50) goes to (50, 540).
            return VQAffineTransform(0.0f, -1.0f, 1.0f, 0.0f, 0.0f, w);
        case VQ_ORIENTATION_180:
            return VQAffineTransform(-1.0f, 0.0f, 0.0f, -1.0f, w, h);
        case VQ_ORIENTATION_90:
            return VQAffineTransform(0.0f, 1.0f, -1.0f, 0.0f, h, 0.0f);
        default:
            return VQAffineTransform();
    }
}

}  // namespace vqailib
