/*
 * Computes the affine matrix that takes crop pixels back to image pixels, so that a warp can
 * sample an aligned face. ComputeFaceCropTransform picks landmarks from a larger set and follows
 * one of two paths. The five-point path builds a scaled reference face, gets an image-to-reference
 * matrix from similarTransform and inverts it. The seven-point path writes the crop-to-image
 * matrix directly from two midpoints, a centroid and a length. No state is kept between calls.
 */
#include "sdk/foundation/face_crop_geometry.h"

#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace vqailib {
namespace {

// Offsets of the five reference points (eyes, nose tip, mouth corners) from
// the centre (48, 56) of a 96 x 112 crop.
constexpr float kReferenceOffsets[5][2] = {
    {-17.7054f, -4.3036995f}, {17.5318f, -4.4986f}, {0.02519989f, 15.736603f},
    {-14.450699f, 36.3655f},  {14.7299f, 36.2041f},
};

// The order must match the rows of kReferenceOffsets, since the fit pairs landmark k with
// reference row k.
constexpr int kFivePointIndices[5] = {222, 223, 80, 102, 120};
// Position decides the role: the first two and the next two give the midpoints, the first five the
// centroid, the last two the length.
constexpr int kSevenPointIndices[7] = {32, 44, 56, 68, 80, 175, 213};

cv::Mat ReferenceFace(float width, float height, float scale) {
    cv::Mat ref(5, 2, CV_32F);
    for (int k = 0; k < 5; ++k) {
        // The offsets are scaled about the centre before the stretch to the crop size. At scale 1
        // and 192 x 224 the nose tip lands near (96.05, 143.47).
        ref.at<float>(k, 0) = (kReferenceOffsets[k][0] * scale + 48.0f) * width / 96.0f;
        ref.at<float>(k, 1) = (kReferenceOffsets[k][1] * scale + 56.0f) * height / 112.0f;
    }
    return ref;
}

}  // namespace

cv::Mat meanAxis0(const cv::Mat& m) {
    cv::Mat mean(1, m.cols, CV_32F);
    for (int j = 0; j < m.cols; ++j) {
        mean.at<float>(0, j) = static_cast<float>(cv::sum(m.col(j))[0]) / static_cast<float>(m.rows);
    }
    return mean;
}

cv::Mat elementwiseMinus(const cv::Mat& a, const cv::Mat& row) {
    if (row.rows != 1 || row.cols != a.cols || row.type() != a.type() || a.type() != CV_32F) {
        return cv::Mat();
    }
    cv::Mat out(a.size(), a.type());
    for (int i = 0; i < a.rows; ++i) {
        for (int j = 0; j < a.cols; ++j) {
            out.at<float>(i, j) = a.at<float>(i, j) - row.at<float>(0, j);
        }
    }
    return out;
}

cv::Mat varAxis0(const cv::Mat& m) {
    const cv::Mat centred = elementwiseMinus(m, meanAxis0(m));
    cv::Mat squared;
    cv::multiply(centred, centred, squared, 1);
    return meanAxis0(squared);
}

int MatrixRank(cv::Mat m) {
    cv::Mat w, u, vt;
    cv::SVD::compute(m, w, u, vt, 0);
    // The threshold is absolute, so the rank depends on the magnitude of the entries and not only
    // on how they relate.
    const cv::Mat above = w > 0.0001;
    return cv::countNonZero(above);
}

cv::Mat similarTransform(cv::Mat src, cv::Mat dst) {
    if (src.empty() || src.size() != dst.size() || src.type() != CV_32F || dst.type() != CV_32F) {
        return cv::Mat();
    }
    const int num = src.rows;
    const int dim = src.cols;
    const cv::Mat src_mean = meanAxis0(src);
    const cv::Mat dst_mean = meanAxis0(dst);
    const cv::Mat src_demean = elementwiseMinus(src, src_mean);
    const cv::Mat dst_demean = elementwiseMinus(dst, dst_mean);
    const cv::Mat A = dst_demean.t() * src_demean / static_cast<float>(num);

    cv::Mat d = cv::Mat::ones(dim, 1, CV_32F);
    if (cv::determinant(A) < 0) {
        d.at<float>(dim - 1, 0) = -1.0f;
    }
    cv::Mat T = cv::Mat::eye(dim + 1, dim + 1, CV_32F);
    // R is a view into T's upper-left block; each copyTo below matches it in size and type and so
    // writes straight into T.
    cv::Mat R = T(cv::Rect(0, 0, dim, dim));

    cv::Mat S, U, Vt;
    cv::SVD::compute(A, S, U, Vt, 0);
    const int rank = MatrixRank(A);
    // Each branch leaves the final rotation (before scaling) in R.
    if (rank == 0) {
        // All points coincide: no direction to fit.
        cv::Mat(-cv::Mat::eye(dim, dim, CV_32F)).copyTo(R);
    } else if (rank == dim - 1) {
        // Collinear points: the least-squares rotation is U Vt, with the last
        // axis flipped when U and Vt disagree in handedness. Transposing and
        // negating it as in the full-rank case would make it a point
        // reflection through the mean.
        if (cv::determinant(U) * cv::determinant(Vt) > 0) {
            cv::Mat(U * Vt).copyTo(R);
        } else {
            d.at<float>(dim - 1, 0) = -1.0f;
            cv::Mat(U * cv::Mat::diag(d) * Vt).copyTo(R);
        }
    } else {
        const cv::Mat full = -U.t() * (cv::Mat::diag(d) * Vt.t());
        cv::Mat(-full.t()).copyTo(R);
    }

    const float variance = static_cast<float>(cv::sum(varAxis0(src_demean))[0]);
    cv::Mat dS;
    cv::multiply(d, S, dS, 1);
    // If dst is 2 * src and the total source variance is 5, the singular values add up to 10 and
    // the scale is 10 / 5 = 2.
    const float scale = static_cast<float>(1.0 / variance * cv::sum(dS)[0]);

    // This translation puts the source mean onto the destination mean: with R the identity, scale
    // 2 and means (10, 20) and (48, 56), it is (28, 16). R must still be unscaled here, or the
    // scale would count twice.
    const cv::Mat moved = -(scale * (R * src_mean.t()) - dst_mean.t());
    moved.copyTo(T(cv::Rect(dim, 0, 1, dim)));
    R.convertTo(R, -1, scale);
    return T;
}

void align_crop_transform_5pts_pzro2(const cv::Mat& out, const cv::Mat& points, float width, float height,
                                     float scale) {
    if (out.type() != CV_32F || out.cols != 3 || out.rows < 2) {
        return;
    }
    const cv::Mat T = similarTransform(points, ReferenceFace(width, height, scale));
    if (T.rows != 3 || T.cols != 3) {
        return;
    }
    // The const on out covers only its header. rowRange shares the pixels, and copyTo finds a
    // matching size and type, so the caller's matrix is filled without reallocation.
    cv::Mat target = out.rowRange(0, 2);
    T.rowRange(0, 2).copyTo(target);
}

void align_point_transform_opencv(float (*points)[2], int count, float width, float height, float scale,
                                  float* out) {
    if (points == nullptr || out == nullptr || count != 5) {
        return;
    }
    const cv::Mat pts = cv::Mat(count, 2, CV_32F, points).clone();
    const cv::Mat M = cv::Mat::zeros(2, 3, CV_32F);
    align_crop_transform_5pts_pzro2(M, pts, width, height, scale);
    cv::Mat inverse;
    // M carries image points into the crop, while an inverse-map warp asks where each crop pixel
    // comes from.
    cv::invertAffineTransform(M, inverse);
    for (int i = 0; i < 6; ++i) {
        out[i] = inverse.at<float>(i / 3, i % 3);
    }
}

void align_point_transform_7points(cv::Point_<float>* p, int /*count*/, float size, float scale, float* out) {
    if (p == nullptr || out == nullptr) {
        return;
    }
    const float dx = (p[2].x + p[3].x) * 0.5f - (p[0].x + p[1].x) * 0.5f;
    const float dy = (p[2].y + p[3].y) * 0.5f - (p[0].y + p[1].y) * 0.5f;
    const float inv = static_cast<float>(1.0 / std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
    const float c = dx * inv, s = dy * inv;
    const double lx = static_cast<double>(p[5].x) - p[6].x, ly = static_cast<double>(p[5].y) - p[6].y;
    const float length = static_cast<float>(std::sqrt(lx * lx + ly * ly));
    const float cx = static_cast<float>((p[0].x + p[1].x + p[2].x + p[3].x + p[4].x) * 0.2);
    const float cy = static_cast<float>((p[0].y + p[1].y + p[2].y + p[3].y + p[4].y) * 0.2);
    // k is image pixels per crop pixel, and h is half the crop's side in the image. For length
    // 100, scale 2 and size 200, k is 1 and h is 100, so an unrotated crop starts at (cx - 100, cy
    // - 100).
    const float k = length * scale / size;
    const float h = static_cast<float>(scale * 0.5 * length);
    out[0] = c * k;
    out[1] = -s * k;
    // The offsets make crop point (size / 2, size / 2) land on (cx, cy), because k * size / 2
    // equals h.
    out[2] = cx - (c * h - s * h);
    out[3] = s * k;
    out[4] = c * k;
    out[5] = cy - (s * h + c * h);
}

std::vector<float> ComputeFaceCropTransform(const float (*points)[2], float scale, int width, int height,
                                            std::vector<float> /*extra_params*/, int mode) {
    if (points == nullptr) {
        return {};
    }
    // Compared as floats, so that a caller's 0.001f (a hair above 0.001 as a
    // double) is "0.001 or less" too.
    const float f = scale > 0.001f ? scale : 2.315f;
    std::vector<float> result(6, 0.0f);
    if (mode == 1) {
        cv::Point_<float> seven[7];
        for (int i = 0; i < 7; ++i) {
            seven[i] = cv::Point_<float>(points[kSevenPointIndices[i]][0], points[kSevenPointIndices[i]][1]);
        }
        align_point_transform_7points(seven, 7, static_cast<float>(width), f, result.data());
    } else {
        float five[5][2];
        for (int i = 0; i < 5; ++i) {
            five[i][0] = points[kFivePointIndices[i]][0];
            five[i][1] = points[kFivePointIndices[i]][1];
        }
        // The reciprocal keeps both modes in step: a larger f shrinks the reference face here, and
        // widens the covered side in mode 1, so either way more surroundings are included.
        align_point_transform_opencv(five, 5, static_cast<float>(width), static_cast<float>(height), 1.0f / f,
                                     result.data());
    }
    return result;
}

}  // namespace vqailib
