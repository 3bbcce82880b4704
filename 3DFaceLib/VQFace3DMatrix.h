#ifndef NIMBO_3DFACELIB_VQFACE3DMATRIX_H_
#define NIMBO_3DFACELIB_VQFACE3DMATRIX_H_

#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>
#include <opencv2/core.hpp>

// 4 x 4 transforms and point projections of the 3D face library.
//
// A mat4 is a 4 x 4 CV_32F cv::Mat in the row-vector convention:
// p' = (x, y, z, 1)·M, translation in row 3, and in A·B the transform A acts
// first. That is the memory image of a column-major OpenGL matrix, so a
// 16-float array holds element (i, j) at 4i + j. Builder angles are radians;
// field-of-view arguments are degrees. Lengths, normalisations and angle
// conversions are done in double and stored as float.
//
// Arguments documented as ignored stay in the signatures: they are part of
// the exported surface.

// Orthographic projection of the box left..right, bottom..top, near..far.
cv::Mat _VQFace3D_mat4MakeOrtho(float left, float right, float bottom, float top, float near_z, float far_z);
// Perspective projection; fovy in radians. Entry (3,3) is 0.
cv::Mat _VQFace3D_mat4MakePerspective(float fovy, float aspect, float near_z, float far_z);
// View transform of a camera at eye looking at center with the given up.
cv::Mat _VQFace3D_mat4MakeLookAt(float eye_x, float eye_y, float eye_z, float center_x, float center_y,
                                 float center_z, float up_x, float up_y, float up_z);
cv::Mat _VQFace3D_mat4MakeScale(float sx, float sy, float sz);
cv::Mat _VQFace3D_mat4MakeTranslate(float tx, float ty, float tz);
// Rotation by angle (radians) about the axis (x, y, z), normalised here.
cv::Mat _VQFace3D_mat4MakeRotate(float angle, float x, float y, float z);
// Element (i, j) = m[4i + j].
cv::Mat _VQFace3D_mat4FromFloats(const float m[16]);
// Model transform of a pose vector pitch, yaw, roll (degrees), tx, ty, tz:
// Rot(pitch + 180°, x)·Rot(yaw, y)·Rot(roll, z)·Translate(t). Throws
// std::out_of_range for fewer than six values.
cv::Mat VQFace3D_mat4FromPose(std::vector<float> pose);
// out ← Rot(a0, x)·Rot(a1, y)·Rot(a2, z), angles in radians.
void VQFace3D_getRotateMatrix(const float angles[3], float out[16]);

// Fixed model transforms: each writes its 16 floats to out and returns them
// as a mat4.
cv::Mat VQFace3D_modelTransform_identity(float out[16]);
// Scale(110)·Rot(183°, x)·Translate(0, −17, −137.5) of the 1000-point subset.
cv::Mat VQFace3D_modelTransform_jx1000(float out[16]);
// Scale and depth shift of the 2459-vertex mesh.
cv::Mat VQFace3D_modelTransform_vq2459(float out[16]);
cv::Mat VQFace3D_modelScale_vq2459(float out[16]);

// Model-view(-projection) of a camera measured in pixels. pose is rx, ry, rz
// (radians), s, tx, ty; the reference point ref is placed at the depth where
// one model unit covers one pixel. With project false out is the model-view
// alone, whatever flipY and perspective say.
void VQFace3D_getMvpMatrixPerspectiveWithPose(const float pose[6], float width, float height, float fov,
                                              float near_z, float far_z, float ignored, const float ref[3],
                                              const float model[16], float out[16], bool project, bool flipY,
                                              bool perspective);
// out ← model·view (then a z flip), times a perspective when project is set.
void VQFace3D_getMvpMatrixPerspectiveWithMatrix(const float view[16], float width, float height, float fov,
                                                float near_z, float far_z, float ignored, const float* ignored_ptr,
                                                const float model[16], float out[16], bool project, bool flipZ,
                                                bool flipY, bool ignored_flag);
// out ← model·(K·Rt extended to 4 x 4)ᵀ with a pinhole K of the given fov.
// Rt is a 3 x 4 CV_32F [R | t]; throws std::invalid_argument otherwise.
void VQFace3D_getMvpMatrixPerspective_p(const cv::Mat& Rt, float width, float height, float fov, float ignored1,
                                        float ignored2, const float* ignored_ptr, const float model[16],
                                        float out[16]);

// Moves the rows (x, y, z, 1) of V (N x 4 CV_32F) so that the perspective
// camera shows them where the orthographic one would; out holds 3N floats.
// Throws std::invalid_argument for another shape or type of V.
void _VQFace3D_getPerspectivePointsWithMat(const cv::Mat& V, const float pose[6], float width, float height,
                                           float fov, float near_z, float far_z, float ignored, const float ref[3],
                                           float out[]);
void VQFace3D_getPerspectivePointsWithVector(const std::vector<cv::Point3f>& pts, const float pose[6], float width,
                                             float height, float fov, float near_z, float far_z, float ignored,
                                             const float ref[3], float out[]);
void VQFace3D_getPerspectivePointsWithFloats(const float pts[], int n, const float pose[6], float width,
                                             float height, float fov, float near_z, float far_z,
                                             const float ref[3], float out[]);
// Image points of V (N x 4 CV_32F) under the pinhole camera [K | Rt], with a
// depth normalised to −1 (smallest third coordinate) .. 0 (largest); equal
// depths all get 0.
void _VQFace3D_gePerspectivePointsWithMat_p(const cv::Mat& V, const cv::Mat& Rt, float width, float height,
                                            float fov, float ignored1, float ignored2, const float* ignored_ptr,
                                            float out[]);
void VQFace3D_gePerspectivePointsWithVector_p(const std::vector<cv::Point3f>& pts, const cv::Mat& Rt, float width,
                                              float height, float fov, float ignored1, float ignored2,
                                              const float* ignored_ptr, float out[]);
// Appends ((a + tx)·s, height − (b + ty)·s, c·s) per point, (a, b, c) the
// point rotated by the pose rx, ry, rz, s, tx, ty. Image y points down.
void VQFace3D_geRothoPointsWithVector_p(const std::vector<cv::Point3f>& pts, const float pose[6], float ignored,
                                        float height, std::vector<cv::Point3f>& out);
// out_j = (in_j, 1)·M divided by its fourth component.
void VQFace3D_applyMatrix2Vertices(const float m[16], const float in[], float out[], int n);

// glm's column-vector convention below. Appends one image point per vertex:
// proj·model·(v, 1), divided by w, mapped onto the viewport (x, y, w, h).
void Project3DVertexTo2Dimage(std::vector<cv::Point2f>& out, const std::vector<cv::Point3f>& verts,
                              const glm::mat4& model, const glm::mat4& proj, const glm::vec4& viewport);
// Appends ((p.x + tx)·s, height − (p.y + ty)·s, p.z·s) with p = m·(v, 1).
void Project3DVertexToCoord(std::vector<cv::Point3f>& out, const std::vector<cv::Point3f>& verts,
                            const glm::mat4& m, float height, float tx, float ty, float s);

#endif  // NIMBO_3DFACELIB_VQFACE3DMATRIX_H_
