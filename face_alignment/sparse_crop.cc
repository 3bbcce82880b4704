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

int CropSparseRegion(krni::Mat& source, krni::Mat& crop, const std::vector<cv::Point2f>& points,
                     const JXAffineTransform& m, float scale, int width, bool mirror, JXAffineTransform& t) {
    if (points.empty()) {
        t = JXAffineTransform{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        return krni::KRNERR_PARAM_ERR;
    }
    float min_x = FLT_MAX, min_y = FLT_MAX, max_x = -FLT_MAX, max_y = -FLT_MAX;
    for (const cv::Point2f& p : points) {
        min_x = std::min(min_x, p.x);
        max_x = std::max(max_x, p.x);
        min_y = std::min(min_y, p.y);
        max_y = std::max(max_y, p.y);
    }
    float side = std::max(max_y - min_y, max_x - min_x) * scale;
    if (side == 0.0f) {
        side = 2.0f;
    }
    const float k = static_cast<float>(width) / side;
    t = JXAffineTransform{k * m.a,
                          k * m.b,
                          k * (side / 2.0f - (min_x + max_x) / 2.0f + m.c),
                          k * m.d,
                          k * m.e,
                          k * (side / 2.0f - (min_y + max_y) / 2.0f + m.f)};
    if (mirror) {
        t.a = -t.a;
        t.b = -t.b;
        t.c = static_cast<float>(width - 1) - t.c;
    }
    return WarpCrop(source, crop, t);
}
