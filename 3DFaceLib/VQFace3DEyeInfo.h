#ifndef NIMBO_3DFACELIB_VQFACE3DEYEINFO_H_
#define NIMBO_3DFACELIB_VQFACE3DEYEINFO_H_

#include <cstdint>
#include <vector>

// Eye gaze on the 83-point layout: where each pupil point (44, 54) sits
// relative to its eye's centroid (43, 53) along and across the corner axis
// (35 → 39, 49 → 45), written into the eight eye-look weights of the 52-slot
// expression output.

struct VQFace3D_Point2I {
    float x = -1.f;
    float y = -1.f;
    int16_t reserved = 0;
};

class VQFace3DEyeInfo {
public:
    VQFace3DEyeInfo();

    // points: 83 interleaved (x, y) pairs; weights: the 52 slots, changed in
    // place (only the eight eye-look slots). Gazes inside (hLow, hHigh)
    // respectively (vLow, vHigh) count as straight ahead. e1 and e2 are not
    // read.
    void getEyeRollInfo(const float* points, float* weights, float hHigh, float hLow, float vHigh, float vLow,
                        float e1, float e2);
    // Copies points 43, 53, 44 and 54 into pupilPoints; nothing for fewer
    // than 55 points.
    void calPupilPosition(const std::vector<VQFace3D_Point2I>& points);

    // Landmarks 43, 53, 44, 54 of the last frame.
    std::vector<VQFace3D_Point2I> pupilPoints;
    // (0, horizontal gaze, vertical gaze) twice, after the last call.
    float eyeRoll[6] = {0.f, 0.f, 0.f, 0.f, 0.f, 0.f};
    int landmarkCount = 83;
};

#endif  // NIMBO_3DFACELIB_VQFACE3DEYEINFO_H_
