#ifndef SDK_FOUNDATION_DEVICE_ORIENTATION_H_
#define SDK_FOUNDATION_DEVICE_ORIENTATION_H_

#include <cstdint>

#include "sdk/foundation/affine_transform.h"

namespace vqailib {

// Orientation of image content. Any int may arrive from a host; values other
// than 1..4 read as upright wherever an orientation is interpreted.
enum DeviceOrientation : int32_t {
    VQ_ORIENTATION_UNKNOWN = 0,
    VQ_ORIENTATION_UP = 1,
    VQ_ORIENTATION_270 = 2,  // content turned by 270 degrees
    VQ_ORIENTATION_180 = 3,
    VQ_ORIENTATION_90 = 4,
};

// Angle of the content in degrees: 0, 270, 180, 90 for 1..4, 0 otherwise.
float ComputeAngle(DeviceOrientation o);

// The orientation that undoes o: 2 and 4 swap, 3 stays, anything else gives 1.
DeviceOrientation ComputeReverseOrientation(DeviceOrientation o);

// Transform from coordinates of a w x h image shown under o into the upright
// frame: 2 maps (x, y) to (y, w - x), 3 to (w - x, h - y), 4 to (h - y, x),
// anything else is the identity. Pass w - 1, h - 1 to map pixel indices
// corner onto corner. The mirror flag is accepted and has no effect.
VQAffineTransform ComputeFaceTransform(DeviceOrientation o, float w, float h, bool mirror = false);

}  // namespace vqailib

#endif  // SDK_FOUNDATION_DEVICE_ORIENTATION_H_
