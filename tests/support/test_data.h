#ifndef NIMBO_TESTS_SUPPORT_TEST_DATA_H_
#define NIMBO_TESTS_SUPPORT_TEST_DATA_H_

#include <string>

namespace nimbo_test {

// Path of a file in the outside data folder, or "" when the folder or the file
// is absent (callers then GTEST_SKIP()).
std::string DataPath(const std::string& relative);

}  // namespace nimbo_test

#endif
