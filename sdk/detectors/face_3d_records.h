#ifndef SDK_DETECTORS_FACE_3D_RECORDS_H_
#define SDK_DETECTORS_FACE_3D_RECORDS_H_

#include <cstdint>

#include "face_alignment/jx_face_alignment_api.h"

// The public per-face 3D records a face record shares with the host's result
// objects. Plain records: every field starts at zero; the face's 3D fit fills
// them. They live in the global namespace because hosts read them directly.

constexpr int kVQAIFace3DBlendshapeCount = 52;
constexpr int kVQAIFace3DWeightCount = 46;
constexpr int kVQAIFace3DVertexCount = 2459;
constexpr int kVQAIFace3DPerspectivePointCount = 1000;

// 3D morphable-model fit of one face.
struct VQAIFace3DResult {
    int32_t trace_id = 0;
    float view_matrix[4][4] = {};   // not written by the fit
    float model_matrix[4][4] = {};  // pose matrix of the fit
    float euler[3] = {};            // pitch, -yaw, -roll in radians
    float pose_values[2] = {};      // fourth and fifth pose values of the fit
    float scale_x = 0.0f;           // 1.0 once fitted
    float scale_y = 0.0f;           // 1.0 once fitted
    uint64_t blendshape_count = 0;  // 52 once fitted
    uint64_t weight_count = 0;      // 46 once fitted
    uint64_t vertex_count = 0;      // 2459 once fitted
    float blendshape_weights[kVQAIFace3DBlendshapeCount] = {};
    float weights[kVQAIFace3DWeightCount] = {};             // retargeted expression weights
    float vertices[3 * kVQAIFace3DVertexCount] = {};        // x, y, z per mesh vertex
    bool kiss = false;
};

// 3D points and pose of one face.
struct VQAIFaceFeaturePerspective {
    jx_point3f_t points[kVQAIFace3DPerspectivePointCount] = {};  // subset of the fitted mesh
    uint64_t point_count = 0;                                    // left at 0 by the fit
    float pitch = 0.0f;                                          // degrees, as in the face record
    float yaw = 0.0f;
    float roll = 0.0f;
    float matrix[4][4] = {};  // model matrix of the fit
};

#endif  // SDK_DETECTORS_FACE_3D_RECORDS_H_
