#ifndef NIMBO_TESTS_SUPPORT_EXPECT_NEAR_H_
#define NIMBO_TESTS_SUPPORT_EXPECT_NEAR_H_

#include <gtest/gtest.h>

#include <vector>

namespace nimbo_test {

// Kernel output against a reference computed in double, element by element.
inline void ExpectNear(const std::vector<float>& got, const std::vector<double>& want, double tolerance = 1e-5) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tolerance) << i;
}

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_EXPECT_NEAR_H_
