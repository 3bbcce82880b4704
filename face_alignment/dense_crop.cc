/*
 * Prepares the dense network's crops and undoes them afterwards. CropDenseRegion builds a
 * transform from image to crop pixels and warps with it; the caller inverts that transform and
 * hands the three inverses to MapDenseOutput, which maps the points back and sorts them from
 * region order into layout order.
 */
#include "face_alignment/dense_crop.h"

#include <algorithm>

#include "face_alignment/sparse_crop.h"

namespace {

constexpr float kMinDenseSide = 6.0f;

}  // namespace

int CropDenseRegion(krni::Mat& gray, krni::Mat& crop, const std::vector<cv::Point2f>& points,
                    const JXAffineTransform& m, JXAffineTransform& t, float scale, int width, bool mirror) {
    cv::Point2f lo, hi;
    PointBounds(points, lo, hi);
    const float min_x = lo.x, min_y = lo.y, max_x = hi.x, max_y = hi.y;
    const float wx = std::max((max_x - min_x) * scale, kMinDenseSide);
    const float wy = std::max((max_y - min_y) * scale, kMinDenseSide);
    // With scale 1.5 a box of 40 x 10 becomes 60 x 15, and its height is then raised to 30. Each
    // axis is scaled to the full width, so the image is stretched by at most 2 to 1.
    const float sy = std::max(wy, wx / 2.0f);
    const float sx = std::max(wx, sy / 2.0f);
    const float lx = static_cast<float>(width) / sx;
    const float ly = static_cast<float>(width) / sy;
    const float cx = (min_x + max_x) / 2.0f;
    const float cy = (min_y + max_y) / 2.0f;
    // This is (m p - centre + half side) times the scale, per axis, so the box centre lands on
    // width / 2.
    t = JXAffineTransform{m.a * lx, m.b * lx, (sx / 2.0f - cx + m.c) * lx,
                          m.d * ly, m.e * ly, (sy / 2.0f - cy + m.f) * ly};
    if (mirror) {
        // Maps x to width - 1 - x, which swaps the first and last pixel columns and keeps the
        // image inside the crop.
        t.a = -t.a;
        t.b = -t.b;
        t.c = static_cast<float>(width - 1) - t.c;
    }
    return WarpCrop(gray, crop, t);
}

void MapDenseOutput(const std::vector<cv::Point2f>& values, const JXAffineTransform& inverse_1,
                    const JXAffineTransform& inverse_2, const JXAffineTransform& inverse_3,
                    std::vector<cv::Point2f>& out) {
    out.clear();
    std::vector<cv::Point2f> g1, g2, g3;
    for (int i = 0; i < 43; ++i) {
        g1.push_back(inverse_1.Apply(values[i]));
        g2.push_back(inverse_2.Apply(values[43 + i]));
    }
    for (int i = 86; i < 158; ++i) {
        g3.push_back(inverse_3.Apply(values[i]));
    }
    // Slots 0-31 take the first 16 points of each side, 32-79 the next 24 of each, 80-151 the
    // third region, 152 and 153 the single point of each side, and 154-157 the two remaining
    // pairs.
    out.insert(out.end(), g1.begin(), g1.begin() + 16);
    out.insert(out.end(), g2.begin(), g2.begin() + 16);
    out.insert(out.end(), g1.begin() + 16, g1.begin() + 40);
    out.insert(out.end(), g2.begin() + 16, g2.begin() + 40);
    out.insert(out.end(), g3.begin(), g3.end());
    out.push_back(g1[40]);
    out.push_back(g2[40]);
    out.insert(out.end(), g1.begin() + 41, g1.begin() + 43);
    out.insert(out.end(), g2.begin() + 41, g2.begin() + 43);
}
