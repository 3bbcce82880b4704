#ifndef PLATFORM_FOUNDATION_NS_SEARCH_PATH_H_
#define PLATFORM_FOUNDATION_NS_SEARCH_PATH_H_

// Stand-in for the platform's search for standard directories of the user
// domain, following the freedesktop base-directory rules.

#include <string>

namespace foundation {

// The user's caches directory, absolute and without a trailing '/':
// $XDG_CACHE_HOME when it is set and absolute, else <home>/.cache, where
// <home> is $HOME when set and not empty, else the home directory of the
// user's password entry. Empty when no home directory can be found. Nothing
// is created on disk. Safe from any thread that does not change the
// environment at the same time.
std::string UserCachesDirectory();

}  // namespace foundation

#endif  // PLATFORM_FOUNDATION_NS_SEARCH_PATH_H_
