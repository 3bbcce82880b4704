/*
 * Builds 4 x 4 float matrices and uses them to project or move 3D points. The cv::Mat code treats
 * points as row vectors, so products apply from left to right and the translation sits in row 3;
 * the two glm functions at the end use column vectors and apply from right to left. Model, pose
 * and projection factors are multiplied into one matrix, which the point functions apply before
 * dividing by the homogeneous or depth coordinate. Angles are radians inside the builders, while
 * field of view arrives in degrees at the functions that combine them.
 */
#include "3DFaceLib/VQFace3DMatrix.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

constexpr double kPi = 3.14159265358979323846;

cv::Mat Identity4() { return cv::Mat::eye(4, 4, CV_32F); }

// (x, y, z) scaled to unit length; a zero vector stays zero.
cv::Vec3f Normalise(double x, double y, double z) {
    const double len = std::sqrt(x * x + y * y + z * z);
    // Without this exit a zero vector would become NaN through 0 times infinity.
    if (len == 0.0) return cv::Vec3f(0.f, 0.f, 0.f);
    const double inv = 1.0 / len;
    return cv::Vec3f(float(x * inv), float(y * inv), float(z * inv));
}

// With row vectors this turns about x first, then y, then z. Angles are in radians, and swapping
// the factors gives a different rotation.
cv::Mat RotXYZ(float rx, float ry, float rz) {
    return _VQFace3D_mat4MakeRotate(rx, 1, 0, 0) * _VQFace3D_mat4MakeRotate(ry, 0, 1, 0) *
           _VQFace3D_mat4MakeRotate(rz, 0, 0, 1);
}

// Copies row by row, so the translation in row 3 lands in out[12] to out[14].
void ToFloats(const cv::Mat& m, float out[16]) {
    for (int i = 0; i < 16; ++i) out[i] = m.at<float>(i / 4, i % 4);
}

// Lets each model transform both fill the caller's array and return the matrix.
cv::Mat ModelTransform(const cv::Mat& m, float out[16]) {
    ToFloats(m, out);
    return m;
}

// The w of 1 lets translation rows take effect. An empty list gives a matrix with no rows, which
// the projection functions return on early.
cv::Mat RowsToHomogeneous(const std::vector<cv::Point3f>& pts) {
    cv::Mat V(static_cast<int>(pts.size()), 4, CV_32F);
    for (int i = 0; i < V.rows; ++i) {
        float* r = V.ptr<float>(i);
        r[0] = pts[i].x;
        r[1] = pts[i].y;
        r[2] = pts[i].z;
        r[3] = 1.f;
    }
    return V;
}

// An empty matrix passes with any column count but must still be of type CV_32F.
void CheckPointRows(const cv::Mat& V) {
    if (V.type() != CV_32F || (V.cols != 4 && !V.empty()))
        throw std::invalid_argument("V.type() == CV_32F && V.cols == 4");
}

void CheckRt(const cv::Mat& Rt) {
    if (Rt.type() != CV_32F || Rt.rows != 3 || Rt.cols != 4)
        throw std::invalid_argument("Rt.type() == CV_32F && Rt.rows == 3 && Rt.cols == 4");
}

}  // namespace

// Maps the box to -1 … 1 on each axis: with left 0 and right 640, x = 320 becomes 0. The camera
// looks down -z, so z = -near_z gives -1 and z = -far_z gives 1. The bounds of each pair must
// differ, as their differences are divisors.
cv::Mat _VQFace3D_mat4MakeOrtho(float left, float right, float bottom, float top, float near_z, float far_z) {
    cv::Mat m = cv::Mat::zeros(4, 4, CV_32F);
    const float rl = right - left, tb = top - bottom, fn = far_z - near_z;
    m.at<float>(0, 0) = 2.f / rl;
    m.at<float>(1, 1) = 2.f / tb;
    m.at<float>(2, 2) = -2.f / fn;
    m.at<float>(3, 0) = -(right + left) / rl;
    m.at<float>(3, 1) = -(top + bottom) / tb;
    m.at<float>(3, 2) = -(far_z + near_z) / fn;
    m.at<float>(3, 3) = 1.f;
    return m;
}

// fovy is the full vertical angle in radians.
cv::Mat _VQFace3D_mat4MakePerspective(float fovy, float aspect, float near_z, float far_z) {
    cv::Mat m = cv::Mat::zeros(4, 4, CV_32F);
    const float c = 1.f / std::tan(fovy / 2.f);
    m.at<float>(0, 0) = c / aspect;
    m.at<float>(1, 1) = c;
    m.at<float>(2, 2) = (far_z + near_z) / (near_z - far_z);
    // Makes the output w equal to -z, so the later division by w shrinks distant points; only
    // points with negative z lie in front of the camera.
    m.at<float>(2, 3) = -1.f;
    m.at<float>(3, 2) = 2.f * far_z * near_z / (near_z - far_z);
    return m;
}

cv::Mat _VQFace3D_mat4MakeLookAt(float eye_x, float eye_y, float eye_z, float center_x, float center_y,
                                 float center_z, float up_x, float up_y, float up_z) {
    // n points from the centre back to the eye because the view looks down -z.
    const cv::Vec3f n = Normalise(eye_x - center_x, eye_y - center_y, eye_z - center_z);
    const cv::Vec3f up(up_x, up_y, up_z);
    const cv::Vec3f c = up.cross(n);
    // up must not be parallel to the view direction: the cross product would be zero, and u and v
    // would both collapse to zero.
    const cv::Vec3f u = Normalise(c[0], c[1], c[2]);
    const cv::Vec3f v = n.cross(u);
    const cv::Vec3f eye(eye_x, eye_y, eye_z);
    cv::Mat m = Identity4();
    // The axes go into columns so that a row vector times m yields its dot product with each axis.
    for (int r = 0; r < 3; ++r) {
        m.at<float>(r, 0) = u[r];
        m.at<float>(r, 1) = v[r];
        m.at<float>(r, 2) = n[r];
    }
    // Together with the columns above this moves the eye itself to the origin.
    m.at<float>(3, 0) = -u.dot(eye);
    m.at<float>(3, 1) = -v.dot(eye);
    m.at<float>(3, 2) = -n.dot(eye);
    return m;
}

cv::Mat _VQFace3D_mat4MakeScale(float sx, float sy, float sz) {
    cv::Mat m = Identity4();
    m.at<float>(0, 0) = sx;
    m.at<float>(1, 1) = sy;
    m.at<float>(2, 2) = sz;
    return m;
}

cv::Mat _VQFace3D_mat4MakeTranslate(float tx, float ty, float tz) {
    cv::Mat m = Identity4();
    m.at<float>(3, 0) = tx;
    m.at<float>(3, 1) = ty;
    m.at<float>(3, 2) = tz;
    return m;
}

// Axis-angle rotation laid out for row vectors: 90 degrees about x takes (0, 1, 0) to (0, 0, 1).
// The axis need not be unit length but must not be zero, since the diagonal would then be c and
// scale the points.
cv::Mat _VQFace3D_mat4MakeRotate(float angle, float ax, float ay, float az) {
    const cv::Vec3f a = Normalise(ax, ay, az);
    const float x = a[0], y = a[1], z = a[2];
    const float c = std::cos(angle), s = std::sin(angle), k = 1.f - c;
    const float rows[16] = {c + k * x * x,     k * x * y + s * z, k * x * z - s * y, 0.f,
                            k * x * y - s * z, c + k * y * y,     k * y * z + s * x, 0.f,
                            k * x * z + s * y, k * y * z - s * x, c + k * z * z,     0.f,
                            0.f,               0.f,               0.f,               1.f};
    return _VQFace3D_mat4FromFloats(rows);
}

// The clone gives the result its own memory. Without it the matrix would point into the caller's
// array, which for _VQFace3D_mat4MakeRotate is a local that ends with the call.
cv::Mat _VQFace3D_mat4FromFloats(const float m[16]) { return cv::Mat(4, 4, CV_32F, const_cast<float*>(m)).clone(); }

// Takes angles in degrees, then a translation; at() throws when fewer than six values are given.
// The translation is applied after the rotation, so it is not rotated.
cv::Mat VQFace3D_mat4FromPose(std::vector<float> pose) {
    // The added half turn about x reverses y and z: a pitch of 10 degrees becomes a rotation by
    // 190.
    const float pitch = float(pose.at(0) * kPi / 180.0 + kPi);
    const float yaw = float(pose.at(1) * kPi / 180.0);
    const float roll = float(pose.at(2) * kPi / 180.0);
    return RotXYZ(pitch, yaw, roll) * _VQFace3D_mat4MakeTranslate(pose.at(3), pose.at(4), pose.at(5));
}

// Takes radians and adds no half turn, unlike VQFace3D_mat4FromPose.
void VQFace3D_getRotateMatrix(const float angles[3], float out[16]) {
    ToFloats(RotXYZ(angles[0], angles[1], angles[2]), out);
}

cv::Mat VQFace3D_modelTransform_identity(float out[16]) { return ModelTransform(Identity4(), out); }

cv::Mat VQFace3D_modelTransform_jx1000(float out[16]) {
    const float angle = 3.1939526f;  // 183 degrees
    // The translation comes last and so is neither scaled nor rotated: the model origin lands at
    // (0, -17, -137.5).
    return ModelTransform(_VQFace3D_mat4MakeScale(110.f, 110.f, 110.f) * _VQFace3D_mat4MakeRotate(angle, 1, 0, 0) *
                              _VQFace3D_mat4MakeTranslate(0.f, -17.f, -137.5f),
                          out);
}

cv::Mat VQFace3D_modelTransform_vq2459(float out[16]) {
    cv::Mat m = _VQFace3D_mat4MakeScale(1.6264f, 1.6242f, 1.6242f);
    // Set after scaling, so z moves by exactly -71.5 in scaled units.
    m.at<float>(3, 2) = -71.5f;
    return ModelTransform(m, out);
}

cv::Mat VQFace3D_modelScale_vq2459(float out[16]) {
    return ModelTransform(_VQFace3D_mat4MakeScale(1.6264f, 1.6242f, 1.6242f), out);
}

// pose holds three angles in radians, a scale, and an x and y shift in unscaled units.
void VQFace3D_getMvpMatrixPerspectiveWithPose(const float pose[6], float width, float height, float fov,
                                              float near_z, float far_z, float, const float ref[3],
                                              const float model[16], float out[16], bool project, bool flipY,
                                              bool perspective) {
    const float f = float(fov * kPi / 180.0);
    const float t = std::tan(f / 2.f);
    const float s = pose[3];
    const cv::Mat M = _VQFace3D_mat4FromFloats(model);
    const cv::Mat SR = _VQFace3D_mat4MakeScale(s, s, s) * RotXYZ(pose[0], pose[1], pose[2]);
    const cv::Mat r = (cv::Mat_<float>(1, 4) << ref[0], ref[1], ref[2], 1.f);
    // Finds where the scale and rotation put the reference point. The model matrix is not applied
    // to it, so ref is given in coordinates that follow the model transform.
    const cv::Mat q = r * SR;
    // At this distance the frame height exactly fills the field of view, so one unit covers one
    // pixel: height 720 and 60 degrees give 360 / 0.577, about 623.5.
    const float d = float(height * 0.5 / t);
    // Cancels the reference point's own depth and places it at z = -d, whatever the rotation. The
    // x and y shifts are multiplied by s because the points are already scaled here.
    const cv::Mat T =
        _VQFace3D_mat4MakeTranslate(s * pose[4], s * pose[5], -(q.at<float>(2) / q.at<float>(3) + d));
    const cv::Mat MV = M * SR * T;
    // flipY has no effect on this path, as it applies only to projected coordinates.
    if (!project) {
        ToFloats(MV, out);
        return;
    }
    cv::Mat P;
    if (perspective) {
        // The eye sits over the frame centre, so at depth d this projection agrees with the
        // orthographic one: x from 0 to width maps to -1 … 1 in both.
        P = _VQFace3D_mat4MakeLookAt(width / 2, height / 2, 0, width / 2, height / 2, -1, 0, 1, 0) *
            _VQFace3D_mat4MakePerspective(f, width / height, near_z, far_z);
    } else {
        P = _VQFace3D_mat4MakeOrtho(0, width, 0, height, near_z, far_z);
    }
    cv::Mat MVP = MV * P;
    // Multiplied on the right so that it acts last and negates the projected y.
    if (flipY) MVP = MVP * _VQFace3D_mat4MakeScale(1, -1, 1);
    ToFloats(MVP, out);
}

// Takes a finished view matrix in place of a pose; the unnamed parameters are ignored.
void VQFace3D_getMvpMatrixPerspectiveWithMatrix(const float view[16], float width, float height, float fov,
                                                float near_z, float far_z, float, const float*,
                                                const float model[16], float out[16], bool project, bool flipZ,
                                                bool flipY, bool) {
    cv::Mat MV = _VQFace3D_mat4FromFloats(model) * _VQFace3D_mat4FromFloats(view);
    // The projection expects visible points at negative z, so a view with positive depth needs
    // this first. Unlike flipY it also affects the unprojected result.
    if (flipZ) MV = MV * _VQFace3D_mat4MakeScale(1, 1, -1);
    if (!project) {
        ToFloats(MV, out);
        return;
    }
    cv::Mat MVP = MV * _VQFace3D_mat4MakePerspective(float(fov * kPi / 180.0), width / height, near_z, far_z);
    if (flipY) MVP = MVP * _VQFace3D_mat4MakeScale(1, -1, 1);
    ToFloats(MVP, out);
}

void VQFace3D_getMvpMatrixPerspective_p(const cv::Mat& Rt, float width, float height, float fov, float, float,
                                        const float*, const float model[16], float out[16]) {
    CheckRt(Rt);
    // Dividing by 360 rather than 180 yields half the field of view, in radians; the result is a
    // focal length in pixels.
    const float f = float((height / 2.0) / std::tan(fov * kPi / 360.0));
    const cv::Mat K = (cv::Mat_<float>(3, 3) << f, 0, width / 2, 0, f, height / 2, 0, 0, 1);
    // The last row stays (0, 0, 0, 1), so w remains 1 and the depth is left in the third
    // coordinate for the caller to divide by.
    cv::Mat P = Identity4();
    // rowRange shares memory with P, so this fills its first three rows in place.
    cv::Mat(K * Rt).copyTo(P.rowRange(0, 3));
    // K * Rt is made for column vectors; the transpose turns it into the row-vector form used with
    // the model matrix.
    ToFloats(_VQFace3D_mat4FromFloats(model) * P.t(), out);
}

// Finds points whose perspective projection falls where the orthographic projection puts the
// originals. out must hold three floats per row of V, and is left untouched when V is empty.
void _VQFace3D_getPerspectivePointsWithMat(const cv::Mat& V, const float pose[6], float width, float height,
                                           float fov, float near_z, float far_z, float ignored, const float ref[3],
                                           float out[]) {
    CheckPointRows(V);
    if (V.empty()) return;
    float identity[16], a[16], b[16];
    VQFace3D_modelTransform_identity(identity);
    VQFace3D_getMvpMatrixPerspectiveWithPose(pose, width, height, fov, near_z, far_z, ignored, ref, identity, a,
                                             true, false, false);
    VQFace3D_getMvpMatrixPerspectiveWithPose(pose, width, height, fov, near_z, far_z, ignored, ref, identity, b,
                                             true, false, true);
    // a is the orthographic matrix and b the perspective one: the points go forward through a and
    // back through the inverse of b. pose[3] must not be zero, or b cannot be inverted.
    const cv::Mat R = V * _VQFace3D_mat4FromFloats(a) * _VQFace3D_mat4FromFloats(b).inv(cv::DECOMP_LU);
    for (int j = 0; j < R.rows; ++j) {
        const float* r = R.ptr<float>(j);
        // The inverse of a perspective matrix leaves w different from 1, so this division is
        // required.
        out[3 * j] = r[0] / r[3];
        out[3 * j + 1] = r[1] / r[3];
        out[3 * j + 2] = r[2] / r[3];
    }
}

void VQFace3D_getPerspectivePointsWithVector(const std::vector<cv::Point3f>& pts, const float pose[6], float width,
                                             float height, float fov, float near_z, float far_z, float ignored,
                                             const float ref[3], float out[]) {
    _VQFace3D_getPerspectivePointsWithMat(RowsToHomogeneous(pts), pose, width, height, fov, near_z, far_z, ignored,
                                          ref, out);
}

void VQFace3D_getPerspectivePointsWithFloats(const float pts[], int n, const float pose[6], float width,
                                             float height, float fov, float near_z, float far_z,
                                             const float ref[3], float out[]) {
    // A negative n counts as 0, and nothing is written to out.
    std::vector<cv::Point3f> v(std::max(n, 0));
    for (size_t i = 0; i < v.size(); ++i) v[i] = cv::Point3f(pts[3 * i], pts[3 * i + 1], pts[3 * i + 2]);
    VQFace3D_getPerspectivePointsWithVector(v, pose, width, height, fov, near_z, far_z, 0.f, ref, out);
}

// Projects with a pinhole camera given by Rt. Each row yields pixel x and y and a relative depth.
void _VQFace3D_gePerspectivePointsWithMat_p(const cv::Mat& V, const cv::Mat& Rt, float width, float height,
                                            float fov, float ignored1, float ignored2, const float* ignored_ptr,
                                            float out[]) {
    CheckPointRows(V);
    if (V.empty()) return;
    float identity[16], m[16];
    VQFace3D_modelTransform_identity(identity);
    VQFace3D_getMvpMatrixPerspective_p(Rt, width, height, fov, ignored1, ignored2, ignored_ptr, identity, m);
    const cv::Mat R = V * _VQFace3D_mat4FromFloats(m);
    float zmax = -99999.f, zmin = 99999.f;
    for (int j = 0; j < R.rows; ++j) {
        zmax = std::max(zmax, R.at<float>(j, 2));
        zmin = std::min(zmin, R.at<float>(j, 2));
    }
    // One depth for all points (a single point, a plane facing the camera)
    // has no range to normalise by: every point is then the nearest.
    const float range = zmax - zmin;
    for (int j = 0; j < R.rows; ++j) {
        const float* r = R.ptr<float>(j);
        // The third coordinate is the camera depth, which must not be zero. A point on the optical
        // axis gives (width / 2, height / 2).
        out[3 * j] = r[0] / r[2];
        out[3 * j + 1] = r[1] / r[2];
        // The largest depth maps to 0 and the smallest to -1: depths 500 and 600 become -1 and 0.
        out[3 * j + 2] = range > 0.f ? (r[2] - zmax) / range : 0.f;
    }
}

void VQFace3D_gePerspectivePointsWithVector_p(const std::vector<cv::Point3f>& pts, const cv::Mat& Rt, float width,
                                              float height, float fov, float ignored1, float ignored2,
                                              const float* ignored_ptr, float out[]) {
    _VQFace3D_gePerspectivePointsWithMat_p(RowsToHomogeneous(pts), Rt, width, height, fov, ignored1, ignored2,
                                           ignored_ptr, out);
}

// Rotates, shifts and scales without perspective, appending to whatever out already holds.
void VQFace3D_geRothoPointsWithVector_p(const std::vector<cv::Point3f>& pts, const float pose[6], float,
                                        float height, std::vector<cv::Point3f>& out) {
    const cv::Mat R = RotXYZ(pose[0], pose[1], pose[2]);
    const float s = pose[3], tx = pose[4], ty = pose[5];
    out.reserve(out.size() + pts.size());
    for (const cv::Point3f& p : pts) {
        const cv::Mat r = (cv::Mat_<float>(1, 4) << p.x, p.y, p.z, 1.f) * R;
        const float* v = r.ptr<float>(0);
        // The shift is added before scaling, and y is flipped to count down from the top: v[1] =
        // 50, ty = 10, s = 2 and height 720 give 720 - 120 = 600.
        out.emplace_back((v[0] + tx) * s, height - (v[1] + ty) * s, v[2] * s);
    }
}

// in and out may be the same array, because each vertex is read in full before its result is
// stored.
void VQFace3D_applyMatrix2Vertices(const float m[16], const float in[], float out[], int n) {
    const cv::Mat M = _VQFace3D_mat4FromFloats(m);
    for (int j = 0; j < n; ++j) {
        const cv::Mat r = (cv::Mat_<float>(1, 4) << in[3 * j], in[3 * j + 1], in[3 * j + 2], 1.f) * M;
        const float* v = r.ptr<float>(0);
        out[3 * j] = v[0] / v[3];
        out[3 * j + 1] = v[1] / v[3];
        out[3 * j + 2] = v[2] / v[3];
    }
}

// Appends one viewport position per vertex, with model applied before proj.
void Project3DVertexTo2Dimage(std::vector<cv::Point2f>& out, const std::vector<cv::Point3f>& verts,
                              const glm::mat4& model, const glm::mat4& proj, const glm::vec4& viewport) {
    out.reserve(out.size() + verts.size());
    for (const cv::Point3f& v : verts) {
        glm::vec4 c = proj * (model * glm::vec4(v.x, v.y, v.z, 1.f));
        c /= c.w;
        // Moves -1 … 1 to 0 … 1 after the division by w, so 0 lands at 320 in a viewport starting
        // at 0 and 640 wide. y is not flipped.
        c = c * 0.5f + 0.5f;
        out.emplace_back(c.x * viewport[2] + viewport[0], c.y * viewport[3] + viewport[1]);
    }
}

// The same shift, scale and y flip as VQFace3D_geRothoPointsWithVector_p, but with a ready glm
// matrix. There is no division by w, so m should be affine.
void Project3DVertexToCoord(std::vector<cv::Point3f>& out, const std::vector<cv::Point3f>& verts,
                            const glm::mat4& m, float height, float tx, float ty, float s) {
    out.reserve(out.size() + verts.size());
    for (const cv::Point3f& v : verts) {
        const glm::vec4 p = m * glm::vec4(v.x, v.y, v.z, 1.f);
        out.emplace_back((p.x + tx) * s, height - (p.y + ty) * s, p.z * s);
    }
}
