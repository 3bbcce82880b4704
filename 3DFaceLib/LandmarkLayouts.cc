/*
 * Converts face landmarks between point layouts by copying points by index and averaging
 * neighbours where the target has one point between them. The layout converters build their result
 * in target order, so the position of a push is the number of the output point. From 256 points to
 * 83 the way is cvt256PtsTo94Pts, then cvt94PtsTo83Pts on interleaved floats, which ends with the
 * eye adjustment. GetRigidTrans3D and RemoveJitter stand apart: one aligns two 3D point sets, the
 * other blends new points with reference points.
 */
#include "3DFaceLib/LandmarkLayouts.h"

#include <cmath>

#include "3DFaceLib/Face94To83Table.h"

namespace {

cv::Point2f Mid(const cv::Point2f& a, const cv::Point2f& b) { return (a + b) * 0.5f; }

// Moves q toward the anchor p to the given share of their distance (double).
void PullToward(float* q, int anchor, int moved, double share) {
    // Each coordinate keeps share of its offset from the anchor: anchor 10, point 20 and share 0.9
    // give 19.
    for (int c = 0; c < 2; ++c) {
        const double p = q[2 * anchor + c];
        q[2 * moved + c] = float(p + share * (q[2 * moved + c] - p));
    }
}

}  // namespace

void convertJexaPointsto68(const std::vector<cv::Point2f>& in, std::vector<cv::Point2f>& out) {
    if (in.size() < 94) return;
    // Entry i names the source of output point i, counted before the two inserts below. Slots
    // 18–20, 23–25, 28 and 29 are filled here just to keep the numbering and are then overwritten
    // with midpoints.
    static const int kSource[66] = {68, 69, 70, 71, 72, 73, 74, 75, 77, 79, 80, 81, 82, 83, 84, 85, 86,
                                    0,  1,  2,  3,  4,  12, 11, 10, 9,  8,  33, 34, 36, 32, 37, 38, 39,
                                    40, 41, 16, 23, 22, 20, 18, 17, 28, 30, 31, 24, 25, 26, 45, 56, 55,
                                    54, 53, 52, 51, 50, 49, 48, 47, 46, 65, 64, 63, 60, 59, 58};
    std::vector<cv::Point2f> o;
    o.reserve(68);
    for (int k : kSource) o.push_back(in[k]);
    o[28] = Mid(in[34], in[44]);
    o[29] = Mid(in[35], in[43]);
    o[18] = Mid(in[7], in[1]);
    o[19] = Mid(in[6], in[2]);
    o[20] = Mid(in[5], in[3]);
    o[23] = Mid(in[13], in[11]);
    o[24] = Mid(in[14], in[10]);
    o[25] = Mid(in[15], in[9]);
    // The 94-point mouth has no inner corners.
    o.insert(o.begin() + 60, cv::Point2f(0.f, 0.f));
    // Has to follow the insert at 60, because index 64 already counts that point.
    o.insert(o.begin() + 64, cv::Point2f(0.f, 0.f));
    out.insert(out.end(), o.begin(), o.end());
}

void convertJexa256Pointsto177(const std::vector<cv::Point2f>& in, std::vector<cv::Point2f>& out) {
    if (in.size() < 215) return;
    std::vector<cv::Point2f> o;
    o.reserve(179);
    // 17 even points, 142 copied one to one and 20 more even points make 179, so o[i] holds in[i −
    // 16] for 17 … 158 and in[2i − 142] from 159 on.
    for (int i = 0; i <= 32; i += 2) o.push_back(in[i]);
    for (int i = 33; i <= 174; ++i) o.push_back(in[i]);
    for (int i = 176; i <= 214; i += 2) o.push_back(in[i]);
    o[166] = Mid(o[166], o[167]);
    o[170] = Mid(o[169], o[170]);
    // The higher index goes first; erasing 167 first would shift the point meant at 169 down to
    // 168.
    o.erase(o.begin() + 169);
    o.erase(o.begin() + 167);
    out.insert(out.end(), o.begin(), o.end());
}

std::vector<cv::Point2f> convertJexaPoints2DlibPoints(float* const* points) {
    auto I = [&](int k) { return cv::Point2f(points[k][0], points[k][1]); };
    auto mid = [&](int a, int b) { return Mid(I(a), I(b)); };
    std::vector<cv::Point2f> o;
    o.reserve(68);
    // 19 contour points become 17 by merging 7 with 8 and 10 with 11; a pair of equal indices
    // gives the point itself.
    static const int kContour[17][2] = {{0, 0},   {1, 1},   {2, 2},   {3, 3},   {4, 4},   {5, 5},
                                        {6, 6},   {7, 8},   {9, 9},   {10, 11}, {12, 12}, {13, 13},
                                        {14, 14}, {15, 15}, {16, 16}, {17, 17}, {18, 18}};
    for (const auto& p : kContour) o.push_back(mid(p[0], p[1]));
    static const int kBrows[10][2] = {{19, 19}, {26, 20}, {25, 21}, {24, 22}, {23, 23},
                                      {31, 31}, {32, 30}, {33, 29}, {34, 28}, {27, 27}};
    for (const auto& p : kBrows) o.push_back(mid(p[0], p[1]));
    const cv::Point2f m = mid(55, 63);
    const cv::Point2f e(std::trunc(I(64).x), std::trunc(I(64).y));
    // Four points run from m to the truncated point 64 in equal thirds: x from 100 to 109.7 gives
    // 100, 103, 106 and 109.
    for (int k = 0; k <= 3; ++k) {
        o.emplace_back(float(m.x + k * double(e.x - m.x) / 3.0), float(m.y + k * double(e.y - m.y) / 3.0));
    }
    for (int k = 57; k <= 61; ++k) o.push_back(I(k));
    o.insert(o.end(), {I(35), mid(42, 41), mid(40, 41), I(39), mid(37, 38), mid(36, 37)});
    o.insert(o.end(), {I(49), mid(50, 51), mid(51, 52), I(45), mid(46, 47), mid(48, 47)});
    for (int k : {65, 75, 76, 77, 78, 79, 66, 71, 70, 69, 68, 67}) o.push_back(I(k));
    // Weighs a by one half and b and c by a quarter each: 8, 4 and 0 give (8 + 2) / 2 = 5.
    auto corner = [&](int a, int b, int c) {
        const cv::Point2f pa = I(a), pb = I(b), pc = I(c);
        return cv::Point2f(float((pa.x + (double(pb.x) + pc.x) * 0.5) * 0.5),
                           float((pa.y + (double(pb.y) + pc.y) * 0.5) * 0.5));
    };
    o.insert(o.end(), {corner(65, 82, 74), I(82), I(81), I(80), corner(66, 80, 72), I(72), I(73), I(74)});
    return o;
}

std::vector<cv::Point2f> convertJexaPoints2DlibPoints(const std::vector<cv::Point2f>& points) {
    if (points.size() < 83) return {};
    float storage[83][2];
    float* rows[83];
    for (int i = 0; i < 83; ++i) {
        storage[i][0] = points[i].x;
        storage[i][1] = points[i].y;
        rows[i] = storage[i];
    }
    return convertJexaPoints2DlibPoints(rows);
}

void cvt256PtsTo94Pts(const std::vector<cv::Point2f>& in, std::vector<cv::Point2f>& out) {
    // Clearing comes before the size check and before in is read, so in must not be the same
    // vector as out.
    out.clear();
    if (in.size() < 224) return;
    out.reserve(94);
    for (int i = 0; i <= 30; i += 2) out.push_back(in[i]);
    for (int i = 32; i <= 77; i += 3) out.push_back(in[i]);
    for (int i : {80, 84, 98, 99, 87, 89, 90, 91, 92, 93, 95, 101, 100}) out.push_back(in[i]);
    // Adds 22 points, 24 steps less the two left out. With 16 + 16 + 13 before and 21 + 6 after,
    // the total is 94.
    for (int i = 102; i <= 171; i += 3)
        if (i != 138 && i != 156) out.push_back(in[i]);
    for (int i = 174; i <= 214; i += 2) out.push_back(in[i]);
    for (int k = 0; k < 3; ++k) out.insert(out.end(), {in[222], in[223]});
}

void cvt94PtsTo83Pts(const float* in, float* out) {
    for (int k = 0; k < 83; ++k) {
        // Row k tells how output point k is made: copied, the middle of a and b, the mean of the
        // run a … b, or a weighted sum of a, b and c. out must not overlap in, as a later row may
        // still read a point there.
        const Face83Source& s = kFace94To83[k];
        float& x = out[2 * k];
        float& y = out[2 * k + 1];
        switch (s.kind) {
            case Face83Source::kCopy:
                x = in[2 * s.a];
                y = in[2 * s.a + 1];
                break;
            case Face83Source::kMid:
                VQFace3D_getMiddleV2(in, s.a, s.b, x, y);
                break;
            case Face83Source::kMean:
                VQFace3D_getArrayMiddleV2(in, s.a, s.b, x, y);
                break;
            case Face83Source::kWeighted:
                x = float(s.wa * in[2 * s.a] + s.wb * in[2 * s.b] + s.wc * in[2 * s.c]);
                y = float(s.wa * in[2 * s.a + 1] + s.wb * in[2 * s.b + 1] + s.wc * in[2 * s.c + 1]);
                break;
        }
    }
    VQFace3D_adjustEyeFeatureV2(out);
}

void VQFace3D_getArrayMiddleV2(const float* values, int first, int last, float& x, float& y) {
    float sx = 0.f, sy = 0.f;
    for (int i = first; i <= last; ++i) {
        sx += values[2 * i];
        sy += values[2 * i + 1];
    }
    const float count = float(last - first + 1);
    x = sx / count;
    y = sy / count;
}

void VQFace3D_getMiddleV2(const float* values, int i, int j, float& x, float& y) {
    x = (values[2 * i] + values[2 * j]) * 0.5f;
    y = (values[2 * i + 1] + values[2 * j + 1]) * 0.5f;
}

void VQFace3D_adjustEyeFeatureV2(float* q) {
    // Points 40–42 and 50–52 move toward their partners 38–36 and 48–46, which narrows each gap by
    // 2, 5 or 10 percent. No anchor is moved, so the order of the calls does not matter, but a
    // second run shrinks the gaps again.
    PullToward(q, 38, 40, 0.98);
    PullToward(q, 37, 41, 0.95);
    PullToward(q, 36, 42, 0.9);
    PullToward(q, 48, 50, 0.98);
    PullToward(q, 47, 51, 0.95);
    PullToward(q, 46, 52, 0.9);
    // Adds a fortieth of the x distance between points 35 and 39 to y: x of 100 and 140 adds 1.
    // The pulls above do not touch these two points.
    q[2 * 35 + 1] = float(q[2 * 35 + 1] + (double(q[2 * 39]) - q[2 * 35]) / 40.0);
    q[2 * 45 + 1] = float(q[2 * 45 + 1] + (double(q[2 * 45]) - q[2 * 49]) / 40.0);
}

void GetRigidTrans3D(const std::vector<cv::Point3f>& a, const std::vector<cv::Point3f>& b, int n,
                     TRigidTrans3D& out) {
    if (n < 1 || size_t(n) > a.size() || size_t(n) > b.size()) return;
    cv::Point3d sa(0, 0, 0), sb(0, 0, 0);
    for (int i = 0; i < n; ++i) {
        sa += cv::Point3d(a[i]);
        sb += cv::Point3d(b[i]);
    }
    const cv::Point3f ca(sa / double(n)), cb(sb / double(n));
    cv::Mat MA(3, n, CV_32F), MB(3, n, CV_32F);
    for (int i = 0; i < n; ++i) {
        const cv::Point3f da = a[i] - ca, db = b[i] - cb;
        MA.at<float>(0, i) = da.x;
        MA.at<float>(1, i) = da.y;
        MA.at<float>(2, i) = da.z;
        MB.at<float>(0, i) = db.x;
        MB.at<float>(1, i) = db.y;
        MB.at<float>(2, i) = db.z;
    }
    // Kabsch method: from the SVD H = U·W·Vᵀ of this 3 x 3 covariance the best rotation is V·Uᵀ.
    const cv::Mat H = MA * MB.t();
    cv::Mat w, u, vt;
    cv::SVDecomp(H, w, u, vt, 0);
    // d is +1 or −1 up to rounding. At −1 the product V·Uᵀ would mirror, and D then flips the axis
    // of the smallest singular value, which costs the least accuracy.
    const float d = float(cv::determinant(u * vt));
    const cv::Mat D = cv::Mat::diag((cv::Mat_<float>(3, 1) << 1.f, 1.f, d));
    const cv::Mat R = vt.t() * D * u.t();
    const cv::Mat T = cv::Mat(cb) - R * cv::Mat(ca);
    for (int i = 0; i < 9; ++i) out.R[i] = R.at<float>(i / 3, i % 3);
    for (int i = 0; i < 3; ++i) out.T[i] = T.at<float>(i);
}

float RemoveJitter(const std::vector<cv::Point2f>& reference, std::vector<cv::Point2f>& points, float s) {
    if (!reference.empty()) points.at(reference.size() - 1);  // a short list throws before any change
    // The weight falls from 1 at no change toward 0 for large moves, and a larger s damps more; s
    // must be positive. With s = 1, reference 10 and point 14 the weight is exp(−1) ≈ 0.37 and the
    // result about 12.5.
    const float k = -0.25f / s;
    float sum = 0.f;
    for (size_t i = 0; i < reference.size(); ++i) {
        cv::Point2f& p = points.at(i);
        const cv::Point2f& r = reference[i];
        const float wx = std::exp(k * std::fabs(p.x - r.x));
        p.x = wx * r.x + (1.f - wx) * p.x;
        const float wy = std::exp(k * std::fabs(p.y - r.y));
        p.y = wy * r.y + (1.f - wy) * p.y;
        sum += wx;
        sum += wy;
    }
    return float(sum / (2.0 * reference.size()));
}
