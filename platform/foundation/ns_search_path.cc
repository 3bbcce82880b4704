/*
 * Works out the user's cache directory from the environment, asking the password database when
 * HOME gives nothing. An absolute XDG_CACHE_HOME wins outright; otherwise ".cache" is appended to
 * the trimmed home directory. An empty string is the failure result throughout.
 */
#include "platform/foundation/ns_search_path.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace foundation {

namespace {

// "/a/b//" -> "/a/b"; "/" stays "/".
std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string HomeFromPasswordEntry() {
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it has no limit to report, hence the default; from 16384 the four
    // attempts reach 131072 bytes.
    std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // ERANGE: the entry did not fit; a few doublings cover any real entry.
    for (int attempt = 0; attempt < 4; ++attempt) {
        int rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
        if (rc == 0) break;
        if (rc != ERANGE) return std::string();
        buffer.resize(buffer.size() * 2);
    }
    // getpwuid_r also returns 0 when no entry matches, and then leaves the result null.
    if (found == nullptr || found->pw_dir == nullptr) return std::string();
    return std::string(found->pw_dir);
}

}  // namespace

std::string UserCachesDirectory() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg != nullptr && xdg[0] == '/') return WithoutTrailingSlashes(xdg);

    const char* env_home = std::getenv("HOME");
    std::string home = (env_home != nullptr && env_home[0] != '\0') ? std::string(env_home) : HomeFromPasswordEntry();
    if (home.empty()) return std::string();
    home = WithoutTrailingSlashes(std::move(home));
    // Plain appending would turn "/" into "//.cache".
    return home == "/" ? "/.cache" : home + "/.cache";
}

}  // namespace foundation
