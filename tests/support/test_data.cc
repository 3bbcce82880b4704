/*
 * Looks for a file under the root given by the environment variable, or by the compile-time macro
 * when that is unset or empty.
 */
#include "support/test_data.h"

#include <cstdlib>
#include <sys/stat.h>

namespace nimbo_test {

std::string DataPath(const std::string& relative) {
    const char* env = std::getenv("NIMBO_TEST_DATA_DIR");
    std::string root = env && *env ? env : NIMBO_TEST_DATA_DIR;
    std::string path = root + "/" + relative;
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? path : std::string();
}

}  // namespace nimbo_test
