#ifndef NIMBO_TESTS_SUPPORT_MAT_COMPARE_H_
#define NIMBO_TESTS_SUPPORT_MAT_COMPARE_H_

#include <opencv2/core.hpp>

namespace nimbo_test {

// Same size, same type and every element equal.
inline bool SameBytes(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && (a.empty() || cv::norm(a, b, cv::NORM_INF) == 0);
}

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_MAT_COMPARE_H_
