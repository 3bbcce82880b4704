/*
 * Turns a landmark record into the 82-point list that the pose fit reads, and finds how far that
 * face is turned within the image plane. FaceShapeTo94Points packs the record's groups and thins
 * them to 94 points, ReduceTo82Points averages and resamples those to 82, and FitInPlaneRotation
 * compares the 82 with the constant mean shape. The steps are tied together by index positions
 * alone, so reordering one list changes what the indices in the next step refer to.
 */
#include "face_alignment/pose_landmarks.h"

#include <cmath>

#include <opencv2/core.hpp>

#include "face_alignment/pose_model_data.h"

namespace {

// (x, y) per point of the 82-point layout.
// clang-format off
constexpr float kMeanShape82[2 * kPoseLandmarks] = {
    -1.008071f, -0.890488f, -0.821305f, -0.917730f, -0.631373f, -0.926736f, -0.440775f, -0.916597f,
    -0.250409f, -0.909358f, -0.410819f, -1.058173f, -0.633784f, -1.091168f, -0.851919f, -1.051911f,
    1.008800f, -0.890488f, 0.822034f, -0.917730f, 0.632102f, -0.926736f, 0.441504f, -0.916597f,
    0.251138f, -0.909358f, 0.411548f, -1.058173f, 0.634513f, -1.091168f, 0.852648f, -1.051911f,
    -0.781250f, -0.558051f, -0.686008f, -0.513561f, -0.578541f, -0.498276f, -0.469747f, -0.508364f,
    -0.365980f, -0.538065f, -0.453406f, -0.606680f, -0.567361f, -0.628919f, -0.683070f, -0.614568f,
    0.781979f, -0.558051f, 0.686737f, -0.513561f, 0.579270f, -0.498276f, 0.470476f, -0.508364f,
    0.366709f, -0.538065f, 0.454135f, -0.606680f, 0.568090f, -0.628919f, 0.683799f, -0.614568f,
    -0.003168f, 0.063959f, -0.000260f, -0.517886f, -0.107162f, -0.518390f, -0.252946f, -0.014345f,
    -0.355580f, 0.180091f, -0.166937f, 0.284414f, -0.003963f, 0.307051f, 0.167666f, 0.284414f,
    0.356309f, 0.180091f, 0.253675f, -0.014345f, 0.107891f, -0.518390f, -0.419683f, 0.749916f,
    -0.311251f, 0.875507f, -0.169832f, 0.965434f, -0.004896f, 0.994373f, 0.170561f, 0.965434f,
    0.311980f, 0.875507f, 0.420412f, 0.749916f, 0.282969f, 0.648942f, 0.117454f, 0.574580f,
    -0.003015f, 0.606953f, -0.116725f, 0.574580f, -0.282240f, 0.648942f, -0.217199f, 0.794816f,
    -0.004704f, 0.820702f, 0.217928f, 0.794816f, 0.213823f, 0.722383f, -0.003335f, 0.723901f,
    -0.213094f, 0.722383f, -1.222088f, -0.530107f, -1.232414f, -0.230703f, -1.209744f, 0.068570f,
    -1.152580f, 0.363644f, -1.066285f, 0.651191f, -0.931532f, 0.917317f, -0.748681f, 1.150787f,
    -0.534597f, 1.353238f, -0.287528f, 1.507544f, -0.003629f, 1.561410f, 0.288257f, 1.507544f,
    0.535326f, 1.353238f, 0.749410f, 1.150787f, 0.932261f, 0.917317f, 1.067014f, 0.651191f,
    1.153309f, 0.363644f, 1.210473f, 0.068570f, 1.233143f, -0.230703f, 1.222817f, -0.530107f,
    -0.563839f, -0.566415f, 0.564568f, -0.566415f};
// clang-format on
// Groups of a landmark record in slot order: first slot, slot count and
// which part count (0-based) sizes it.
struct SlotGroup {
    int first;
    int slots;
    int part;
};
// The slots add up to 256. Parts 1 and 0 each size two groups, so their counts enter the sum
// twice. As no group may exceed its slots, a sum of 256 is reached only when every group is full.
constexpr SlotGroup kGroups[] = {{0, 16, 1},   {16, 16, 1},  {32, 24, 0}, {56, 24, 0}, {80, 22, 2},
                                 {102, 72, 3}, {174, 41, 4}, {215, 7, 5}, {222, 34, 6}};
constexpr int kReducedCount = 130;
constexpr int kFullCount = 256;

cv::Point2f Midpoint(const cv::Point2f& a, const cv::Point2f& b) {
    return (a + b) * 0.5f;
}

// The 13 nose points of the 94-point list from the 22 nose points at first.
void AppendNose(const std::vector<cv::Point2f>& g, int first, std::vector<cv::Point2f>& out) {
    // A copy, so that the averages below leave the gathered list as it was. g must hold at least
    // first + 22 points.
    std::vector<cv::Point2f> nose(g.begin() + first, g.begin() + first + 22);
    // Only x is averaged here; point 8 keeps its own y.
    nose[8].x = (nose[8].x + nose[9].x) / 2.0f;
    nose[14] = Midpoint(nose[13], nose[14]);
    for (int k : {0, 4, 18, 19, 7, 8, 10, 11, 12, 14, 15, 21, 20}) {
        out.push_back(nose[k]);
    }
}

// last is included when the step lands on it: 76 to 116 by 2 gives 21 points, 32 to 77 by 3 gives
// 16.
void AppendRange(const std::vector<cv::Point2f>& g, int first, int last, int step, std::vector<cv::Point2f>& out) {
    for (int i = first; i <= last; i += step) {
        out.push_back(g[i]);
    }
}

}  // namespace

const cv::Mat& MeanShape82() {
    // Built once, on the first call. The x, y pairs of the table are split into two rows so that
    // the 2 x 82 matrix can be multiplied by an 82 x 2 one. A cv::Mat copy shares its data, so a
    // caller that wants to modify the shape must clone it first.
    static const cv::Mat shape = [] {
        cv::Mat m(2, kPoseLandmarks, CV_32F);
        for (int i = 0; i < kPoseLandmarks; ++i) {
            m.at<float>(0, i) = kMeanShape82[2 * i];
            m.at<float>(1, i) = kMeanShape82[2 * i + 1];
        }
        return m;
    }();
    return shape;
}

int FaceShapeTo94Points(const jx_face_shape_t& shape, std::vector<cv::Point2f>& out, int64_t& gathered_count) {
    gathered_count = 0;
    bool within_slots = true;
    for (const SlotGroup& group : kGroups) {
        const int32_t count = shape.counts[group.part];
        if (count > 0) {
            gathered_count += count;
            // The loop goes on after an oversized group, so the reported sum still covers all
            // groups.
            within_slots = within_slots && count <= group.slots;
        }
    }
    if (!within_slots || (gathered_count != kReducedCount && gathered_count != kFullCount)) {
        return -1;
    }
    // Groups are packed without gaps, so an index into g equals the slot number only when the
    // groups before it are full. With 8 points in the first group, the second starts at g[8]
    // although its first slot is 16.
    std::vector<cv::Point2f> g;
    g.reserve(kFullCount);
    for (const SlotGroup& group : kGroups) {
        for (int i = 0; i < shape.counts[group.part]; ++i) {
            g.emplace_back(shape.points[group.first + i][0], shape.points[group.first + i][1]);
        }
    }
    std::vector<cv::Point2f> list;
    list.reserve(94);
    // These ranges expect counts of 8, 8, 22, 22, 41, 7 and 6 for parts 0 to 6, which make 130
    // with the first two taken twice. The seven points at 117-123 are left out.
    if (gathered_count == kReducedCount) {
        AppendRange(g, 0, 31, 1, list);  // eyebrows, eyes
        AppendNose(g, 32, list);
        AppendRange(g, 54, 75, 1, list);    // mouth
        AppendRange(g, 76, 116, 2, list);   // contour
        AppendRange(g, 124, 129, 1, list);  // group 7
    } else {
        // All groups are full here, so the numbers are slot numbers. 16 + 16 + 13 + 22 + 21 + 6
        // points make 94, in the same order as in the reduced branch.
        AppendRange(g, 0, 30, 2, list);   // eyebrows
        AppendRange(g, 32, 77, 3, list);  // eyes
        AppendNose(g, 80, list);
        // Every third of the 72 mouth slots gives 24 candidates; leaving out 36 and 54 brings them
        // to the 22 that the list has room for.
        for (int k = 0; k <= 69; k += 3) {
            if (k != 36 && k != 54) {
                list.push_back(g[102 + k]);
            }
        }
        AppendRange(g, 174, 214, 2, list);  // contour
        for (int k : {0, 1, 2, 9, 18, 25}) {
            list.push_back(g[222 + k]);
        }
    }
    out = std::move(list);
    return 0;
}

std::vector<cv::Point2f> ReduceTo82Points(const std::vector<cv::Point2f>& in) {
    if (in.size() != 90 && in.size() != 94) {
        return {};
    }
    std::vector<cv::Point2f> out;
    out.reserve(kPoseLandmarks);
    // Points 0-33 keep their index. Inputs 34, 35, 43 and 44 are dropped, and output positions 34
    // and 42 become midpoints between nose point 33 and the eye points 20 and 28.
    out.insert(out.end(), in.begin(), in.begin() + 34);
    out.push_back(Midpoint(in[20], in[33]));
    out.insert(out.end(), in.begin() + 36, in.begin() + 43);
    out.push_back(Midpoint(in[28], in[33]));
    out.insert(out.end(), in.begin() + 45, in.begin() + 57);
    // From here the ten mouth points 57-66 become six, at output positions 55-60.
    out.push_back(Midpoint(in[57], in[58]));
    out.push_back(in[59]);
    out.push_back(Midpoint(in[60], in[61]));
    out.push_back(Midpoint(in[62], in[63]));
    out.push_back(in[64]);
    out.push_back(Midpoint(in[65], in[66]));
    // 21 contour points resampled to 19 by linear interpolation.
    const float eighteenth = 1.0f / 18.0f;
    for (int j = 0; j <= 18; ++j) {
        // The 20 input intervals are walked in 18 equal steps. j = 1 lies at 20/18, so q = 1, r =
        // 2 and the weights are 16/18 and 2/18; j = 9 falls exactly on input 77, which becomes the
        // chin at output 70.
        const int q = 20 * j / 18;
        const int r = 20 * j % 18;
        const float w0 = static_cast<float>(18 - r) * eighteenth;
        const float w1 = static_cast<float>(r) * eighteenth;
        // At j = 18 this reads in[88] with weight 0, which is within bounds because the list has
        // at least 90 points.
        out.push_back(w0 * in[67 + q] + w1 * in[68 + q]);
    }
    out.push_back(in[88]);
    out.push_back(in[89]);
    return out;
}

int FitInPlaneRotation(const std::vector<cv::Point2f>& points, cv::Mat& rotation) {
    if (points.size() != static_cast<size_t>(kPoseLandmarks)) {
        return -1;
    }
    double sum_x = 0.0, sum_y = 0.0;
    for (const cv::Point2f& p : points) {
        sum_x += p.x;
        sum_y += p.y;
    }
    const float mean_x = static_cast<float>(sum_x / kPoseLandmarks);
    const float mean_y = static_cast<float>(sum_y / kPoseLandmarks);
    cv::Mat centred(kPoseLandmarks, 2, CV_32F);
    double sum_squares = 0.0;
    for (int i = 0; i < kPoseLandmarks; ++i) {
        centred.at<float>(i, 0) = points[i].x - mean_x;
        centred.at<float>(i, 1) = points[i].y - mean_y;
        sum_squares +=
            centred.at<float>(i, 0) * centred.at<float>(i, 0) + centred.at<float>(i, 1) * centred.at<float>(i, 1);
    }
    // The scale only keeps the numbers near 1. Without spread (or with a
    // non-finite point) no rotation is defined: the identity.
    const float spread = static_cast<float>(std::sqrt(sum_squares / kPoseLandmarks));
    cv::Mat r = cv::Mat::eye(2, 2, CV_32F);
    if (std::isfinite(spread) && spread > 0.0f) {
        centred /= spread;
        // The 2 x 2 correlation of the two shapes. The mean shape need not be centred itself: the
        // centred points sum to 0 apart from rounding, so a constant offset in it cancels out of
        // the product.
        const cv::Mat h = MeanShape82() * centred;
        cv::Mat w, u, vt;
        cv::SVD::compute(h, w, u, vt);
        // u * vt can be a reflection, with determinant -1. Flipping the second singular direction,
        // the one with the smaller singular value, then gives a proper rotation at the least cost
        // in fit.
        const float d = cv::determinant(u * vt) > 0.0 ? 1.0f : -1.0f;
        r = u * cv::Mat(cv::Matx22f(1.0f, 0.0f, 0.0f, d)) * vt;
    }
    // The zero third column means no translation, so the matrix turns points about the origin.
    rotation = (cv::Mat_<float>(2, 3) << r.at<float>(0, 0), r.at<float>(0, 1), 0.0f, r.at<float>(1, 0),
                r.at<float>(1, 1), 0.0f);
    return 0;
}
