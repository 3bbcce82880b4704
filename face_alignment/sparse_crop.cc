/*
 * Cuts the network's square input out of an image. The bounding box of points that are already
 * aligned sets the size and centre of the square; this is combined with the alignment into one
 * transform, so the image is resampled only once.
 */
#include "face_alignment/sparse_crop.h"

#include <algorithm>
#include <cfloat>

#include "krn/core/mat.h"
#include "krn/core/status.h"
#include "krn/utils/mat_utils.h"

int WarpCrop(krni::Mat& source, krni::Mat& crop, const JXAffineTransform& t) {
    krni::WarpAffineParam param;
    param.transform[0][0] = t.a;
    param.transform[0][1] = t.b;
    param.transform[0][2] = t.c;
    param.transform[1][0] = t.d;
    param.transform[1][1] = t.e;
    param.transform[1][2] = t.f;
    param.interp_type = krni::INTERP_BILINEAR;
    param.border_type = krni::BORDER_FILL_CONSTANT;
    param.border_val = 0.0f;
    return static_cast<int>(krni::MatUtils::WarpAffine(source, crop, param, nullptr));
}

void PointBounds(const std::vector<cv::Point2f>& points, cv::Point2f& min, cv::Point2f& max) {
    // Starting from the opposite extremes lets the first point replace both bounds, negative
    // coordinates included. A NaN coordinate fails the comparisons and is passed over.
    min = cv::Point2f(FLT_MAX, FLT_MAX);
    max = cv::Point2f(-FLT_MAX, -FLT_MAX);
    for (const cv::Point2f& p : points) {
        min.x = std::min(min.x, p.x);
        max.x = std::max(max.x, p.x);
        min.y = std::min(min.y, p.y);
        max.y = std::max(max.y, p.y);
    }
}

int CropSparseRegion(krni::Mat& source, krni::Mat& crop, const std::vector<cv::Point2f>& points,
                     const JXAffineTransform& m, float scale, int width, bool mirror, JXAffineTransform& t) {
    if (points.empty()) {
        t = JXAffineTransform{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        return krni::KRNERR_PARAM_ERR;
    }
    cv::Point2f lo, hi;
    PointBounds(points, lo, hi);
    const float min_x = lo.x, min_y = lo.y, max_x = hi.x, max_y = hi.y;
    float side = std::max(max_y - min_y, max_x - min_x) * scale;
    if (side == 0.0f) {
        side = 2.0f;
    }
    const float k = static_cast<float>(width) / side;
    // Computes k (m p - box centre) + width / 2. For a box from x = 100 to 300, 100 high, scale
    // 1.5 and width 150: side = 300, k = 0.5, and an aligned x of 100 lands on 25, 200 on 75.
    t = JXAffineTransform{k * m.a,
                          k * m.b,
                          k * (side / 2.0f - (min_x + max_x) / 2.0f + m.c),
                          k * m.d,
                          k * m.e,
                          k * (side / 2.0f - (min_y + max_y) / 2.0f + m.f)};
    // Replaces x by width - 1 - x, so column 0 and the last column swap; the y row stays.
    if (mirror) {
        t.a = -t.a;
        t.b = -t.b;
        t.c = static_cast<float>(width - 1) - t.c;
    }
    return WarpCrop(source, crop, t);
}
