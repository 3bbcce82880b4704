// The user's caches directory: an absolute XDG_CACHE_HOME wins, anything else
// falls back to the home directory, which itself falls back to the password
// entry.

#include "platform/foundation/ns_search_path.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "support/scoped_env.h"

using nimbo_test::ScopedEnv;

// The table also covers slashes: trailing ones are dropped, and a home of "/" gives "/.cache", not
// "//.cache". An empty or relative XDG_CACHE_HOME counts as unset, and "~/cache" is relative too
// because no shell expands it.
TEST(UserCachesDirectory, XdgCacheHomeThenHome) {
    const struct {
        std::optional<std::string> xdg;
        std::optional<std::string> home;
        std::string expected;
    } cases[] = {
        {"/tmp/c", "/home/u", "/tmp/c"},
        {"/tmp/c//", "/home/u", "/tmp/c"},
        {std::nullopt, "/home/u", "/home/u/.cache"},
        {"", "/home/u/", "/home/u/.cache"},
        {"relative/cache", "/home/u", "/home/u/.cache"},
        {"~/cache", "/home/u", "/home/u/.cache"},
        {std::nullopt, "/", "/.cache"},
    };
    for (const auto& c : cases) {
        ScopedEnv xdg("XDG_CACHE_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(foundation::UserCachesDirectory(), c.expected) << c.xdg.value_or("(unset)");
    }
}

TEST(UserCachesDirectory, WithoutHomeUsesThePasswordEntry) {
    const passwd* entry = getpwuid(getuid());
    if (entry == nullptr || entry->pw_dir == nullptr || entry->pw_dir[0] != '/') {
        GTEST_SKIP() << "no password entry with a home directory";
    }
    // Copied at once, since getpwuid may reuse its storage on a later call. The loop below keeps a
    // lone "/", which the next step turns into an empty prefix.
    std::string expected = std::string(entry->pw_dir);
    while (expected.size() > 1 && expected.back() == '/') expected.pop_back();
    expected = (expected == "/" ? "" : expected) + "/.cache";
    ScopedEnv xdg("XDG_CACHE_HOME", std::nullopt);
    // An unset HOME and an empty one must both lead to the password entry.
    for (const std::optional<std::string>& home : {std::optional<std::string>(), std::optional<std::string>("")}) {
        ScopedEnv unset_home("HOME", home);
        EXPECT_EQ(foundation::UserCachesDirectory(), expected);
    }
}
