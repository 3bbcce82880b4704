/*
 * Pulls facing lip points together when the mouth is almost closed, so that small landmark errors
 * do not leave a thin gap. For each lip loop the opening at its middle pair is divided by a mouth
 * width, a steep logistic curve turns that ratio into a factor, and every pair of the loop moves
 * by this factor. The end points stay in place. The sparse and dense versions differ only in
 * indices and in the widths they measure against.
 */
#include "face_alignment/contour_closure.h"

#include <cassert>
#include <cmath>

#include "face_alignment/landmark_layout.h"

namespace {

float Distance(const cv::Point2f& p, const cv::Point2f& q) {
    const float dx = p.x - q.x;
    const float dy = p.y - q.y;
    return std::sqrt(dx * dx + dy * dy);
}

// An opening against a width of 0 is closed when it is 0 too, else wide open.
double Ratio(float opening, float width) {
    if (width == 0.0f) {
        // An infinite ratio makes the exponential 0 and the factor exactly 0, so the points do not
        // move.
        return opening == 0.0f ? 0.0 : HUGE_VAL;
    }
    return static_cast<double>(opening) / static_cast<double>(width);
}

void ClosePair(const std::vector<cv::Point2f>& source, std::vector<cv::Point2f>& destination, int i, int j,
               double k) {
    const cv::Point2f pi = source[i];
    const cv::Point2f pj = source[j];
    destination[i] = cv::Point2f(static_cast<float>(pi.x + k * (pj.x - pi.x)), static_cast<float>(pi.y + k * (pj.y - pi.y)));
    destination[j] = cv::Point2f(static_cast<float>(pj.x + k * (pi.x - pj.x)), static_cast<float>(pj.y + k * (pi.y - pj.y)));
}

}  // namespace

double ContourClosureFactor(double ratio) {
    if (std::isnan(ratio)) {
        ratio = 0.0;
    }
    // The switch is steep around 0.05: a ratio of 0.04 gives about 0.476 and leaves some 5% of the
    // gap, while 0.06 gives about 0.024 and leaves some 95%.
    return 0.5 - 0.5 / (std::exp(15.0 - 300.0 * ratio) + 1.0);
}

void CloseSparseContours(const std::vector<cv::Point2f>& source, std::vector<cv::Point2f>& destination) {
    assert(source.size() == kSparseShapePoints && destination.size() == kSparseShapePoints);
    const float width = Distance(source[54], source[60]);
    const double inner = ContourClosureFactor(Ratio(Distance(source[68], source[73]), width));
    const double outer = ContourClosureFactor(Ratio(Distance(source[57], source[63]), width));
    // Indices run in opposite directions along the two lips. The pairs at j = 2, 68 with 73 and 57
    // with 63, are those measured above.
    for (int j = 0; j < 5; ++j) {
        ClosePair(source, destination, 66 + j, 75 - j, inner);
        ClosePair(source, destination, 55 + j, 65 - j, outer);
    }
}

void CloseDenseContours(const std::vector<cv::Point2f>& source, std::vector<cv::Point2f>& destination) {
    assert(source.size() == kDenseShapePoints && destination.size() == kDenseShapePoints);
    // Both openings are again the middle pairs, reached at j = 8: 117 + 8 with 151 - 8, and 81 + 8
    // with 115 - 8.
    const double inner = ContourClosureFactor(Ratio(Distance(source[125], source[143]), Distance(source[116], source[134])));
    const double outer = ContourClosureFactor(Ratio(Distance(source[89], source[107]), Distance(source[80], source[98])));
    for (int j = 0; j <= 16; ++j) {
        ClosePair(source, destination, 117 + j, 151 - j, inner);
        ClosePair(source, destination, 81 + j, 115 - j, outer);
    }
}
