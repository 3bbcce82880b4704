#ifndef SDK_FOUNDATION_EULER_CORRECTION_H_
#define SDK_FOUNDATION_EULER_CORRECTION_H_

namespace vqailib {

// Removes the roll from a head pose: in[0..2] are rotations about x, y and z
// in radians; out[0..2] are the Euler angles of Rz Ry Rx Rz^T, in degrees
// when `degrees` is true, else radians. Near the yaw singularity
// (sqrt(R00^2 + R10^2) < 1e-6) out[2] is 0.
void VQAICorrectEulerToRollBackCoords(const float* in, float* out, bool degrees);

}  // namespace vqailib

#endif  // SDK_FOUNDATION_EULER_CORRECTION_H_
