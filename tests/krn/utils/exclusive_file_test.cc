/*
 * Checks that building an ExclFile guard fails at once with a runtime_error where no shared mutex
 * is supported, and that closing a default mutex struct still returns 0.
 */
#include "krn/utils/exclusive_file.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace krni {
namespace {

TEST(ExclFileTest, ConstructionThrowsEveryTimeWithoutBlocking) {
    const std::string path = ::testing::TempDir() + "/excl_file_target";
    // The second pass shows that a failed construction leaves nothing behind that changes the next
    // outcome.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            ExclFile guard(path);
            FAIL() << "constructed a guard without a shared mutex";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Shared mutex is not supported on current system");
        }
    }
    EXPECT_THROW(shared_mutex_init("name"), std::runtime_error);
    EXPECT_EQ(shared_mutex_close(shared_mutex_struct()), 0);
}

}  // namespace
}  // namespace krni
