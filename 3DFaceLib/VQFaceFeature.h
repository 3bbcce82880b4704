#ifndef NIMBO_3DFACELIB_VQFACEFEATURE_H_
#define NIMBO_3DFACELIB_VQFACEFEATURE_H_

#include <vector>

#include <opencv2/core.hpp>

// Eye openness on the 83-point layout: mean lid distance over a corner
// distance, one ratio per eye, for the blink filter.
class VQFaceFeature {
public:
    // Keeps a copy of the frame's landmarks.
    void SetFacePoint(const std::vector<cv::Point2f>& points);
    // |a − b|, squares summed in double, rounded to float.
    static float CalcDistance(const cv::Point2f& a, const cv::Point2f& b);
    // first: second eye's lids (46-52) over the first eye's corners (35, 39);
    // second: first eye's lids (36-42) over the second eye's corners (45, 49).
    // A zero corner distance gives 0; so do fewer than 55 stored points.
    void GetEyeFeature(float& first, float& second) const;

private:
    std::vector<cv::Point2f> points_;
};

#endif  // NIMBO_3DFACELIB_VQFACEFEATURE_H_
