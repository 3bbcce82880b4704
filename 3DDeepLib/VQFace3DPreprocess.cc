/*
 * Works out how to cut a levelled face square from an image, performs that cut, and separately
 * derives a scaled transform from the statistics of two point sets. For the crop, rectTransform
 * measures the tilt between two landmarks, rotates all points level, boxes them and returns an
 * image-to-crop matrix; cropImgByAff inverts it on request and samples the source in fixed point.
 * The point-set path centres both sets and works from their cross-covariance, its singular values
 * and the source variance. The functions share no state and pass everything through arguments.
 */
#include "3DDeepLib/VQFace3DPreprocess.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

// X needs at least one row, since the sum is divided by the row count.
cv::Mat VQFace3D_meanAxis0(const cv::Mat& X) {
    cv::Mat mean = cv::Mat::zeros(1, X.cols, CV_32F);
    for (int i = 0; i < X.rows; ++i) mean += X.row(i);
    return mean / float(X.rows);
}

cv::Mat VQFace3D_elementwiseMinus(const cv::Mat& A, const cv::Mat& b) {
    if (b.cols != A.cols) throw std::invalid_argument("B.cols == A.cols");
    // The clone keeps the caller's matrix intact; out.row(i) is a view, so the subtraction lands
    // in `out` itself.
    cv::Mat out = A.clone();
    for (int i = 0; i < out.rows; ++i) out.row(i) -= b;
    return out;
}

// Squares the centred columns and averages them, dividing by N and not N - 1: a column holding 1
// and 3 has mean 2 and variance 1.
cv::Mat VQFace3D_varAxis0(const cv::Mat& X) {
    cv::Mat centred = VQFace3D_elementwiseMinus(X, VQFace3D_meanAxis0(X));
    return VQFace3D_meanAxis0(centred.mul(centred));
}

int VQFace3D_MatrixRank(cv::Mat M) {
    cv::Mat w, u, vt;
    cv::SVD::compute(M, w, u, vt);
    // The threshold is absolute, so the rank depends on the units of M: singular values 5 and
    // 0.00005 count as rank 1.
    return cv::countNonZero(w > 1e-4);
}

cv::Mat VQFace3D_similarTransform(cv::Mat src, cv::Mat dst) {
    if (src.empty() && dst.empty()) return cv::Mat();  // no points, no transform
    if (src.size() != dst.size() || src.type() != CV_32F || dst.type() != CV_32F)
        throw std::invalid_argument("src and dst are CV_32F point sets of one size");
    const int N = src.rows, D = src.cols;
    const cv::Mat mu_s = VQFace3D_meanAxis0(src), mu_d = VQFace3D_meanAxis0(dst);
    const cv::Mat S = VQFace3D_elementwiseMinus(src, mu_s), T = VQFace3D_elementwiseMinus(dst, mu_d);
    // D x D cross-covariance of the centred sets, target coordinates along the rows and source
    // coordinates along the columns.
    const cv::Mat A = T.t() * S / float(N);
    cv::Mat d = cv::Mat::ones(D, 1, CV_32F);
    if (cv::determinant(A) < 0) d.at<float>(D - 1) = -1.f;
    cv::Mat res = cv::Mat::eye(D + 1, D + 1, CV_32F);
    cv::Mat w, u, vt;
    cv::SVD::compute(A, w, u, vt);
    const int rank = VQFace3D_MatrixRank(A);
    cv::Mat B;
    if (rank == 0) {
        B = cv::Mat::eye(D, D, CV_32F);
    } else if (rank == D - 1) {
        if (cv::determinant(u) * cv::determinant(vt) > 0) {
            B = u * vt;
        } else {
            d.at<float>(D - 1) = -1.f;
            B = u * cv::Mat::diag(d) * vt;
        }
    } else {
        B = -u.t() * cv::Mat::diag(d) * vt.t();
    }
    const float var_sum = float(cv::sum(VQFace3D_varAxis0(S))[0]);
    // Coincident source points have no scale to estimate.
    if (!(var_sum > 0.f)) return cv::Mat();
    // Scale is the signed sum of singular values over the total source variance. If dst is src
    // doubled, A is twice the covariance of src, the values sum to 2 * var_sum and c is 2.
    const float c = float(1.0 / var_sum * d.dot(w));
    if (!std::isfinite(c)) return cv::Mat();
    cv::Mat block = res(cv::Rect(0, 0, D, D));
    cv::Mat(-B.t()).copyTo(block);
    // This shift makes the mean of src land on the mean of dst. It has to be computed before
    // `block` is multiplied by c, or the scale would enter the translation twice.
    cv::Mat(mu_d.t() - c * (block * mu_s.t())).copyTo(res(cv::Rect(D, 0, 1, D)));
    block *= c;
    return res;
}

int angle_of_vector(cv::Point2f p1, cv::Point2f p2, float& angle) {
    const float n = float(std::sqrt(double(p1.x) * p1.x + double(p1.y) * p1.y) *
                          std::sqrt(double(p2.x) * p2.x + double(p2.y) * p2.y));
    float a = 0.f;
    if (n > 0.f) {
        // Rounding can carry the cosine just past ±1 for parallel vectors.
        const float cosine = (p1.y * p2.y + p1.x * p2.x) / n;
        a = std::acos(std::fmax(-1.f, std::fmin(1.f, cosine)));
    }
    // acos yields no sign, so it is taken from the y components: (0, -1) against (1, 0) has cosine
    // 0 and gives -π/2.
    angle = (p1.y < 0.f || p2.y < 0.f) ? -a : a;
    return 0;
}

int get_rotamat(float angle, int cx, int cy, float* m) {
    if (m == nullptr) return -1;
    const float c = std::cos(angle), s = std::sin(angle);
    const float x = float(cx), y = float(cy);
    m[0] = c;
    m[1] = -s;
    // The offsets keep (cx, cy) in place: c*x - s*y + (s*y - c*x + x) is x again.
    m[2] = s * y - c * x + x;
    m[3] = s;
    m[4] = c;
    m[5] = -s * x - c * y + y;
    return 0;
}

int cal_affine_back_qxr(const float* in, float* out) {
    if (in == nullptr || out == nullptr) return 0;
    // All six values are read before any is written, which is what allows in and out to be one
    // array. For {2, 0, 10, 0, 2, 20} the result is {0.5, 0, -5, 0, 0.5, -10}; a zero determinant
    // gives non-finite values.
    const float a = in[0], b = in[1], c = in[2], d = in[3], e = in[4], f = in[5];
    const float inv1 = 1.f / (a * e - b * d);
    const float inv2 = 1.f / (b * d - a * e);
    out[0] = e * inv1;
    out[1] = -b * inv1;
    out[2] = (b * f - c * e) * inv1;
    out[3] = d * inv2;
    out[4] = -a * inv2;
    out[5] = (a * f - c * d) * inv2;
    return 0;
}

namespace VQFace3D {

cv::Mat similarTransform(std::vector<cv::Point2f> src, std::vector<cv::Point2f> dst) {
    if (dst.size() != src.size()) throw std::invalid_argument("dst.size() == src.size()");
    const int n = static_cast<int>(src.size());
    return VQFace3D_similarTransform(cv::Mat(n, 2, CV_32F, src.data()).clone(),
                                     cv::Mat(n, 2, CV_32F, dst.data()).clone());
}

cv::Mat rectTransform(std::vector<cv::Point2f> points, int height, int width) {
    const cv::Point2f v = points.at(53) - points.at(43);
    float theta = 0.f;
    angle_of_vector(v, cv::Point2f(1.f, 0.f), theta);
    float R[6];
    // Turning by -theta brings the line from point 43 to point 53 onto the x axis, so the box
    // below is measured in the levelled frame.
    get_rotamat(-theta, 0, 0, R);
    float min_x = FLT_MAX, max_x = -FLT_MAX, min_y = FLT_MAX, max_y = -FLT_MAX;
    for (const cv::Point2f& p : points) {
        const float x = R[0] * p.x + R[1] * p.y + R[2];
        const float y = R[3] * p.x + R[4] * p.y + R[5];
        min_x = std::fmin(min_x, x);
        max_x = std::fmax(max_x, x);
        min_y = std::fmin(min_y, y);
        max_y = std::fmax(max_y, y);
    }
    const float w = max_x - min_x, h = max_y - min_y;
    // Half the side of a square whose side is the mean of box width and height, enlarged by 1.2. A
    // box 200 wide and 220 high gives 126; its centre lies 5/11 of the way down, 100 below the top
    // edge.
    const float half = float((double(w) + h) * 0.25 * 1.2000000476837158);
    const float cy = float(min_y + h * 5.0 / 11.0), top = cy - half;
    const float cx = float(min_x + w * 0.5), left = cx - half;
    const float sx = width / (2.f * half), sy = height / (2.f * half);
    return (cv::Mat_<float>(2, 3) << R[0] * sx, R[1] * sx, R[2] * sx - left * sx,  //
            R[3] * sy, R[4] * sy, R[5] * sy - top * sy);
}

namespace {

// 16.16 fixed point of v, or false when it does not fit an int32.
bool ToFixed(double v, int64_t& out) {
    const double scaled = v * 65536.0;
    // The bounds reach one past the int32 limits because the cast truncates toward zero. In source
    // terms, values must stay below 32768 in size; NaN and infinity, as produced by inverting a
    // singular matrix, are refused.
    if (!std::isfinite(scaled) || scaled <= double(std::numeric_limits<int32_t>::min()) - 1.0 ||
        scaled >= double(std::numeric_limits<int32_t>::max()) + 1.0)
        return false;
    out = static_cast<int32_t>(scaled);
    return true;
}

}  // namespace

int cropImgByAff(cv::Mat src, cv::Mat& dst, const float* m, int cols, int rows, bool invert) {
    if (rows <= 0 || cols <= 0) {
        dst.release();
        return -1;
    }
    dst.create(rows, cols, CV_8UC4);
    dst.setTo(cv::Scalar::all(0));
    if (m == nullptr || src.empty() || src.type() != CV_8UC4) return -1;
    float mi[6];
    const float* mp = m;
    if (invert) {
        cal_affine_back_qxr(m, mi);
        mp = mi;
    }
    int64_t p, q, x0, y0;
    // Four numbers describe the mapping: one column to the right moves the source position by (p,
    // q), one row down by (-q, p). Entries 3 and 4 of the matrix are not read, so it must be a
    // rotation with uniform scale.
    if (!ToFixed(mp[0], p) || !ToFixed(-double(mp[1]), q) || !ToFixed(mp[2], x0) || !ToFixed(mp[5], y0))
        return -1;
    const int64_t last_row = int64_t(src.rows) - 2, last_col = int64_t(src.cols) - 2;
    for (int r = 0; r < rows; ++r) {
        uint8_t* out = dst.ptr<uint8_t>(r);
        // 64-bit arithmetic is needed here: with q = 131072 (a step of 2) and r = 20000 the
        // product already exceeds 32 bits.
        int64_t X = x0 - r * q, Y = y0 + r * p;
        for (int k = 0; k < cols; ++k, X += p, Y += q, out += 4) {
            const int64_t sx = X >> 16, sy = Y >> 16;
            // The shift drops the fraction, so 98304 (1.5) samples pixel 1. Samples stop at the
            // second to last row and column: a source 640 wide is read up to column 638.
            if (X < 0 || Y < 0 || sy > last_row || sx > last_col) continue;  // stays black
            const uint8_t* in = src.ptr<uint8_t>(int(sy)) + 4 * sx;
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
    }
    return 0;
}

}  // namespace VQFace3D
