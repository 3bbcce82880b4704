/*
 * Compares the matrix builders and the camera functions made from them with glm or with values
 * worked out by hand. The shared convention is row vectors: a point is multiplied from the left,
 * products read left to right in the order they act, and translation sits in row 3. Because glm
 * uses column vectors stored by column, both libraries end up with the same sixteen floats in
 * memory. The later tests chain the pieces, going from pose to model-view, to projection and to
 * projected points, and check that the alternative entry points agree.
 */
#include "3DFaceLib/VQFace3DMatrix.h"

#include <cmath>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace {

constexpr float kPi = 3.14159265358979f;

// Row-by-row reading of a mat4 must equal glm's column-major memory image.
void ExpectEqualsGlm(const cv::Mat& m, const glm::mat4& g, float tol = 1e-5f) {
    ASSERT_EQ(m.type(), CV_32F);
    ASSERT_EQ(m.size(), cv::Size(4, 4));
    const float* mem = glm::value_ptr(g);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.at<float>(i / 4, i % 4), mem[i], tol) << "entry " << i;
}

// Computes p·M: the vector is transposed to 1×4 first, since every matrix here expects the point
// on the left.
cv::Vec4f Apply(const cv::Vec4f& p, const cv::Mat& m) {
    const cv::Mat r = cv::Mat(p).t() * m;
    return cv::Vec4f(r.ptr<float>(0));
}

TEST(VQFace3DMatrix, BuildersEqualGlm) {
    struct OrthoArgs { float l, r, b, t, n, f; };
    // The second set has its top below its bottom and a negative near value, so sign errors that
    // an ordinary screen setup would hide become visible.
    for (const OrthoArgs& a : {OrthoArgs{0, 640, 0, 480, 0.1f, 1000}, OrthoArgs{-3, 5, 2, -7, -1, 9}})
        ExpectEqualsGlm(_VQFace3D_mat4MakeOrtho(a.l, a.r, a.b, a.t, a.n, a.f), glm::ortho(a.l, a.r, a.b, a.t, a.n, a.f));
    for (float fovy : {0.3f, kPi / 2, 2.5f})
        ExpectEqualsGlm(_VQFace3D_mat4MakePerspective(fovy, 1.33f, 0.5f, 500.f),
                        glm::perspective(fovy, 1.33f, 0.5f, 500.f));
    // The tolerance is looser because the eye position of 320 and 240 enters the translation
    // entries, where float rounding is larger than among unit-sized values.
    ExpectEqualsGlm(_VQFace3D_mat4MakeLookAt(320, 240, 0, 320, 240, -1, 0, 1, 0),
                    glm::lookAt(glm::vec3(320, 240, 0), glm::vec3(320, 240, -1), glm::vec3(0, 1, 0)), 1e-3f);
    ExpectEqualsGlm(_VQFace3D_mat4MakeLookAt(1, 2, 3, -4, 0.5f, 2, 0.2f, 1, 0.1f),
                    glm::lookAt(glm::vec3(1, 2, 3), glm::vec3(-4, 0.5f, 2), glm::vec3(0.2f, 1, 0.1f)));
    // The builder gets the axis unnormalised and must scale it to unit length itself; glm is
    // handed the normalised one.
    ExpectEqualsGlm(_VQFace3D_mat4MakeRotate(0.7f, 1, 2, -3),
                    glm::rotate(glm::mat4(1.f), 0.7f, glm::normalize(glm::vec3(1, 2, -3))));
    ExpectEqualsGlm(_VQFace3D_mat4MakeTranslate(1, -2, 3), glm::translate(glm::mat4(1.f), glm::vec3(1, -2, 3)));
    ExpectEqualsGlm(_VQFace3D_mat4MakeScale(2, 3, 4), glm::scale(glm::mat4(1.f), glm::vec3(2, 3, 4)));
    const float floats[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Loading floats is a pure copy, hence the tolerance of zero.
    ExpectEqualsGlm(_VQFace3D_mat4FromFloats(floats), glm::make_mat4(floats), 0.f);
}

TEST(VQFace3DMatrix, RowVectorConventionAndPose) {
    // A quarter turn about z takes x to +y when the point is on the left. Read as a column-vector
    // matrix, the same numbers would give −y.
    const cv::Vec4f r = Apply(cv::Vec4f(1, 0, 0, 1), _VQFace3D_mat4MakeRotate(kPi / 2, 0, 0, 1));
    EXPECT_NEAR(r[0], 0.f, 1e-6f);
    EXPECT_NEAR(r[1], 1.f, 1e-6f);
    EXPECT_FLOAT_EQ(r[3], 1.f);

    // Zero angles do not give the identity: y and z both change sign, which is a half turn about
    // x.
    const cv::Mat pose0 = VQFace3D_mat4FromPose({0, 0, 0, 0, 0, 0});
    const cv::Vec4f y = Apply(cv::Vec4f(0, 1, 0, 1), pose0), z = Apply(cv::Vec4f(0, 0, 1, 1), pose0);
    EXPECT_NEAR(y[1], -1.f, 1e-6f);
    EXPECT_NEAR(y[2], 0.f, 1e-6f);
    EXPECT_NEAR(z[2], -1.f, 1e-6f);
    // The translation acts last: it is row 3 whatever the angles.
    const cv::Mat moved = VQFace3D_mat4FromPose({10, -20, 30, 4, 5, 6});
    EXPECT_FLOAT_EQ(moved.at<float>(3, 0), 4.f);
    EXPECT_FLOAT_EQ(moved.at<float>(3, 2), 6.f);
    EXPECT_THROW(VQFace3D_mat4FromPose({1, 2, 3}), std::out_of_range);

    // At a 90° field of view and aspect 1 both focal entries are 1 / tan 45° = 1. The zero in the
    // last corner means that w comes from depth alone.
    const cv::Mat p = _VQFace3D_mat4MakePerspective(kPi / 2, 1.f, 1.f, 10.f);
    EXPECT_NEAR(p.at<float>(0, 0), 1.f, 1e-6f);
    EXPECT_NEAR(p.at<float>(1, 1), 1.f, 1e-6f);
    EXPECT_EQ(p.at<float>(3, 3), 0.f);

    // The angles are radians about x, y and z in that order, as the glm product below spells out.
    float angles[3] = {0.1f, -0.2f, 0.3f}, out[16];
    VQFace3D_getRotateMatrix(angles, out);
    // Row-vector A·B is glm's B·A: the x rotation acts first in both.
    const glm::mat4 g = glm::rotate(glm::rotate(glm::rotate(glm::mat4(1.f), 0.3f, glm::vec3(0, 0, 1)), -0.2f,
                                                glm::vec3(0, 1, 0)),
                                    0.1f, glm::vec3(1, 0, 0));
    ExpectEqualsGlm(_VQFace3D_mat4FromFloats(out), g);
}

TEST(VQFace3DMatrix, ModelTransformsWriteTheirFloats) {
    float out[16];
    const cv::Mat jx = VQFace3D_modelTransform_jx1000(out);
    EXPECT_EQ(cv::norm(jx, _VQFace3D_mat4FromFloats(out), cv::NORM_INF), 0.0);
    // Scale, then the rotation about x, then the shift.
    const cv::Vec4f y = Apply(cv::Vec4f(0, 1, 0, 1), jx);
    // The unit y vector becomes 110 after scaling. This angle is about 183°, so the cosine is near
    // −0.9986 and y ends near −109.85 − 17 = −126.85. Shifting before the rotation would give a
    // different result.
    const float a = 3.1939526f;
    EXPECT_NEAR(y[1], 110.f * std::cos(a) - 17.f, 1e-3f);
    EXPECT_NEAR(y[2], 110.f * std::sin(a) - 137.5f, 1e-3f);
    const cv::Mat vq = VQFace3D_modelTransform_vq2459(out);
    // Entry 10 is row 2, column 2, the z scale; entry 14 is row 3, column 2, the z shift. The
    // scale-only variant must therefore leave entry 14 at zero.
    EXPECT_FLOAT_EQ(out[10], 1.6242f);
    EXPECT_FLOAT_EQ(out[14], -71.5f);
    EXPECT_FLOAT_EQ(vq.at<float>(0, 0), 1.6264f);
    VQFace3D_modelScale_vq2459(out);
    EXPECT_FLOAT_EQ(out[14], 0.f);
    EXPECT_EQ(cv::countNonZero(VQFace3D_modelTransform_identity(out) != cv::Mat::eye(4, 4, CV_32F)), 0);
}

TEST(VQFace3DMatrix, MvpWithPose) {
    const float pose[6] = {0.1f, -0.2f, 0.05f, 1.5f, 3.f, -2.f};
    const float ref[3] = {1.f, 2.f, 30.f};
    float identity[16], mv[16], other[16];
    VQFace3D_modelTransform_identity(identity);
    VQFace3D_getMvpMatrixPerspectiveWithPose(pose, 640, 480, 60, 1, 5000, 0, ref, identity, mv, false, false, false);
    // With projection switched off, the y flip and the choice of perspective must have no effect,
    // so the floats are compared exactly.
    for (bool flip : {false, true}) {
        for (bool persp : {false, true}) {
            VQFace3D_getMvpMatrixPerspectiveWithPose(pose, 640, 480, 60, 1, 5000, 0, ref, identity, other, false,
                                                     flip, persp);
            for (int i = 0; i < 16; ++i) EXPECT_EQ(other[i], mv[i]);
        }
    }
    const cv::Vec4f r = Apply(cv::Vec4f(ref[0], ref[1], ref[2], 1), _VQFace3D_mat4FromFloats(mv));
    // The reference point lands at the depth where 480 pixels of height fill the 60° view: 240 /
    // tan 30° is about 415.7, negative because the camera looks along −z.
    EXPECT_NEAR(r[2], -240.0 / std::tan(30.0 * CV_PI / 180.0), 1e-2);

    // Projected: MV·P, then the y flip.
    float mvp[16], flipped[16];
    VQFace3D_getMvpMatrixPerspectiveWithPose(pose, 640, 480, 60, 1, 5000, 0, ref, identity, mvp, true, false, false);
    VQFace3D_getMvpMatrixPerspectiveWithPose(pose, 640, 480, 60, 1, 5000, 0, ref, identity, flipped, true, true,
                                             false);
    // Model-view stands on the left because it acts first. Swapping the factors would project
    // before the pose is applied.
    const cv::Mat expect = _VQFace3D_mat4FromFloats(mv) * _VQFace3D_mat4MakeOrtho(0, 640, 0, 480, 1, 5000);
    EXPECT_LT(cv::norm(expect, _VQFace3D_mat4FromFloats(mvp), cv::NORM_INF), 1e-5);
    // For row vectors, column 1 produces the output y, so the flip negates entries 1, 5, 9 and 13
    // and no others.
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(flipped[i], i % 4 == 1 ? -mvp[i] : mvp[i]);
}

TEST(VQFace3DMatrix, MvpWithMatrixAndPinhole) {
    float model[16], view[16], out[16];
    VQFace3D_modelTransform_vq2459(model);
    const cv::Mat v = _VQFace3D_mat4MakeTranslate(1, 2, -300);
    for (int i = 0; i < 16; ++i) view[i] = v.at<float>(i / 4, i % 4);
    VQFace3D_getMvpMatrixPerspectiveWithMatrix(view, 640, 480, 60, 1, 1000, 0, nullptr, model, out, false, true,
                                               true, false);
    // The order is model, view, then a negated z. The reference point is passed as null in this
    // call.
    const cv::Mat mv = _VQFace3D_mat4FromFloats(model) * v * _VQFace3D_mat4MakeScale(1, 1, -1);
    EXPECT_LT(cv::norm(mv, _VQFace3D_mat4FromFloats(out), cv::NORM_INF), 1e-4);

    // Pinhole projection of a point straight ahead lands on the image centre.
    const cv::Mat Rt = (cv::Mat_<float>(3, 4) << 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 100);
    // Rt leaves the axes alone and moves points 100 along z, so the origin sits on the optical
    // axis at depth 100.
    float pts[3];
    VQFace3D_gePerspectivePointsWithVector_p({cv::Point3f(0, 0, 0)}, Rt, 640, 480, 60, 0, 0, nullptr, pts);
    EXPECT_NEAR(pts[0], 320.f, 1e-3f);
    EXPECT_NEAR(pts[1], 240.f, 1e-3f);
    EXPECT_EQ(pts[2], 0.f);  // one depth: no range, nearest
    float two[6];
    VQFace3D_gePerspectivePointsWithVector_p({cv::Point3f(10, 0, 0), cv::Point3f(0, 0, 50)}, Rt, 640, 480, 60, 0, 0,
                                             nullptr, two);
    // The focal length is about 415.7 pixels, so 10 units sideways at depth 100 move the point
    // about 41.6 pixels right of centre, to 361.6.
    const float f = 240.f / std::tan(30.f * kPi / 180.f);
    EXPECT_NEAR(two[0], 320.f + 10.f * f / 100.f, 1e-2f);
    // The third value is relative to the batch: depth 100 becomes −1 beside a point at 150, though
    // the same depth gave 0 when it was alone.
    EXPECT_FLOAT_EQ(two[2], -1.f);
    EXPECT_FLOAT_EQ(two[5], 0.f);
    EXPECT_THROW(VQFace3D_getMvpMatrixPerspective_p(cv::Mat::eye(3, 3, CV_32F), 640, 480, 60, 0, 0, nullptr, model,
                                                    out),
                 std::invalid_argument);
}

TEST(VQFace3DMatrix, PerspectivePointsMatchOrthographicPlacement) {
    // A point projected by the perspective camera after the correction lands
    // where the orthographic camera puts the original.
    const float pose[6] = {0.2f, 0.1f, 0.f, 2.f, 5.f, -4.f};
    const float ref[3] = {0, 0, 0};
    const std::vector<cv::Point3f> pts = {{10, 20, 5}, {-30, 4, -8}};
    float moved[6], a[16], b[16], identity[16];
    VQFace3D_getPerspectivePointsWithVector(pts, pose, 640, 480, 40, 1, 3000, 0, ref, moved);
    VQFace3D_modelTransform_identity(identity);
    // The two matrices differ only in the last flag: a projects orthographically, b with
    // perspective. Original points go with a, corrected points with b.
    VQFace3D_getMvpMatrixPerspectiveWithPose(pose, 640, 480, 40, 1, 3000, 0, ref, identity, a, true, false, false);
    VQFace3D_getMvpMatrixPerspectiveWithPose(pose, 640, 480, 40, 1, 3000, 0, ref, identity, b, true, false, true);
    for (int j = 0; j < 2; ++j) {
        const cv::Vec4f ortho = Apply(cv::Vec4f(pts[j].x, pts[j].y, pts[j].z, 1), _VQFace3D_mat4FromFloats(a));
        const cv::Vec4f persp =
            Apply(cv::Vec4f(moved[3 * j], moved[3 * j + 1], moved[3 * j + 2], 1), _VQFace3D_mat4FromFloats(b));
        // The division by w is essential, because w varies with depth under perspective.
        EXPECT_NEAR(persp[0] / persp[3], ortho[0] / ortho[3], 1e-3f);
        EXPECT_NEAR(persp[1] / persp[3], ortho[1] / ortho[3], 1e-3f);
    }
    const float flat[6] = {10, 20, 5, -30, 4, -8};
    float same[6];
    VQFace3D_getPerspectivePointsWithFloats(flat, 2, pose, 640, 480, 40, 1, 3000, ref, same);
    // The flat-array entry point must match the vector one exactly, not merely within a tolerance.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(same[i], moved[i]);
    EXPECT_THROW(_VQFace3D_getPerspectivePointsWithMat(cv::Mat::zeros(2, 3, CV_32F), pose, 640, 480, 40, 1, 3000,
                                                       0, ref, same),
                 std::invalid_argument);
}

TEST(VQFace3DMatrix, PointProjectionsAppend) {
    const std::vector<cv::Point3f> verts = {{1, 2, 3}, {-4, 5, 0.5f}};
    // The output starts with a marker point. It must still be first afterwards, since these
    // functions append and never clear.
    std::vector<cv::Point3f> coords = {{7, 7, 7}};
    const glm::mat4 m = glm::translate(glm::mat4(1.f), glm::vec3(1, 1, 1));
    Project3DVertexToCoord(coords, verts, m, 100.f, 2.f, 3.f, 2.f);
    ASSERT_EQ(coords.size(), 3u);
    EXPECT_EQ(coords[0], cv::Point3f(7, 7, 7));
    // The point (1, 2, 3) is translated to (2, 3, 4). Then x is (2 + 2)·2 = 8, y is 100 − (3 +
    // 3)·2 = 88 because the image's y runs downward, and z is 4·2 = 8.
    EXPECT_EQ(coords[1], cv::Point3f((1 + 1 + 2) * 2.f, 100 - (2 + 1 + 3) * 2.f, 4 * 2.f));

    std::vector<cv::Point3f> ortho = {{9, 9, 9}};
    // In this call the last three pose values act as scale, x shift and y shift, not as the
    // translation that VQFace3D_mat4FromPose reads. The second vertex gives x = (−4 + 1)·2 = −6
    // and y = 100 − (5 − 1)·2 = 92.
    const float pose[6] = {0, 0, 0, 2.f, 1.f, -1.f};
    VQFace3D_geRothoPointsWithVector_p(verts, pose, 0, 100.f, ortho);
    ASSERT_EQ(ortho.size(), 3u);
    EXPECT_EQ(ortho[2], cv::Point3f((-4 + 1) * 2.f, 100 - (5 - 1) * 2.f, 0.5f * 2.f));

    std::vector<cv::Point2f> image = {{1, 1}};
    const glm::mat4 proj = glm::ortho(0.f, 10.f, 0.f, 20.f, -10.f, 10.f);
    // The viewport has the same extent as the orthographic volume, so x and y should come back
    // unchanged.
    const glm::vec4 viewport(0, 0, 10, 20);
    Project3DVertexTo2Dimage(image, verts, glm::mat4(1.f), proj, viewport);
    ASSERT_EQ(image.size(), 3u);
    for (size_t i = 0; i < verts.size(); ++i) {
        const glm::vec3 g = glm::project(glm::vec3(verts[i].x, verts[i].y, verts[i].z), glm::mat4(1.f), proj, viewport);
        // Index i + 1 steps over the marker at the front.
        EXPECT_NEAR(image[i + 1].x, g.x, 1e-5f);
        EXPECT_NEAR(image[i + 1].y, g.y, 1e-5f);
    }

    float m16[16], out[6];
    // Translation acts first, then scaling: (1, 2, 3) goes to (2, 4, 6) and on to (4, 8, 12),
    // while the origin ends at (2, 4, 6). The opposite order would put 3 in both checked entries.
    const cv::Mat t = _VQFace3D_mat4MakeTranslate(1, 2, 3) * _VQFace3D_mat4MakeScale(2, 2, 2);
    for (int i = 0; i < 16; ++i) m16[i] = t.at<float>(i / 4, i % 4);
    const float in[6] = {1, 2, 3, 0, 0, 0};
    VQFace3D_applyMatrix2Vertices(m16, in, out, 2);
    EXPECT_FLOAT_EQ(out[0], 4.f);
    EXPECT_FLOAT_EQ(out[5], 6.f);
}

}  // namespace
