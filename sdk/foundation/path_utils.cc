/*
 * Splits, joins and rewrites path strings, tests whether a file opens, and builds shader library
 * paths. The string helpers work on text alone, without touching the file system or resolving "."
 * and "..". The map form of VQGetFullMetallibPath looks up its value and defers to the path form,
 * which joins through StringPathAddComponent.
 */
#include "sdk/foundation/path_utils.h"

#include <fcntl.h>
#include <unistd.h>

#include "sdk/foundation/model_config.h"

namespace vqailib {

namespace {

bool EndsWith(const std::string& text, const std::string& suffix) {
    // The size test comes first because the unsigned subtraction would wrap for a text shorter
    // than the suffix.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

std::string GetFilePathLastCompoment(const std::string& path) {
    std::string rest = path;
    // Only one slash goes, so "/a/b/" gives "b" but "/a/b//" gives an empty string.
    if (!rest.empty() && rest.back() == '/') {
        rest.pop_back();
    }
    const size_t slash = rest.rfind('/');
    return slash == std::string::npos ? rest : rest.substr(slash + 1);
}

std::string StringByDeleteLastPathCompoment(const std::string& path, bool keepSlash) {
    std::string rest = path;
    // Here all trailing slashes go: "/a/b//" becomes "/a/b", and the result is "/a", or "/a/" with
    // keepSlash.
    while (!rest.empty() && rest.back() == '/') {
        rest.pop_back();
    }
    const size_t slash = rest.rfind('/');
    if (slash == std::string::npos) {
        return std::string();
    }
    return rest.substr(0, keepSlash ? slash + 1 : slash);
}

std::string StringByDeleteLastPathCompoment(const std::string& path) {
    return StringByDeleteLastPathCompoment(path, false);
}

std::string StringPathAddComponent(const std::string& dir, const std::string& component) {
    // An empty dir does not count as joined, so "" and "x" give "/x".
    const bool joined = (!dir.empty() && dir.back() == '/') || (!component.empty() && component.front() == '/');
    return joined ? dir + component : dir + "/" + component;
}

std::string ReplaceAllStringWithString(const std::string& text, const std::string& pattern,
                                       const std::string& replacement) {
    if (text.empty() || pattern.empty()) {
        return text;
    }
    std::string result;
    size_t from = 0;
    // The search runs over the original text, so inserted text is never searched again and the
    // loop ends even if the replacement contains the pattern. Replacing "aa" with "a" in "aaa"
    // gives "aa".
    for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, from)) {
        result.append(text, from, at - from);
        result.append(replacement);
        from = at + pattern.size();
    }
    result.append(text, from, std::string::npos);
    return result;
}

bool FileExist(const char* path) {
    if (!path) {
        return false;
    }
    // Non-blocking, so asking about a FIFO does not wait for a writer.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

std::string VQGetFullMetallibPath(const std::string& path, const std::string& prefix) {
    if (path.empty()) {
        return std::string();
    }
    if (EndsWith(path, ".metallib")) {
        return path;
    }
    // For the directory "/res" and the prefix "vq_" this gives "/res/vq_ios.metallib".
    return StringPathAddComponent(path, prefix + "ios.metallib");
}

std::string VQGetFullMetallibPath(const std::map<std::string, std::string>& map, const std::string& key,
                                  const std::string& prefix) {
    return VQGetFullMetallibPath(SafeGetStringValueFromMap(map, key), prefix);
}

}  // namespace vqailib
