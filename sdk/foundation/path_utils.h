#ifndef SDK_FOUNDATION_PATH_UTILS_H_
#define SDK_FOUNDATION_PATH_UTILS_H_

#include <map>
#include <string>

namespace vqailib {

// Path strings with '/' as the only separator.

// The part after the last '/'; a trailing '/' is dropped first (once). A path
// without '/' is returned whole.
std::string GetFilePathLastCompoment(const std::string& path);

// The part before the last '/' (with it when keepSlash); trailing slashes are
// dropped first; "" for a path without '/'.
std::string StringByDeleteLastPathCompoment(const std::string& path, bool keepSlash);
std::string StringByDeleteLastPathCompoment(const std::string& path);

// dir + "/" + component; no '/' is inserted when dir ends with one or the
// component starts with one ("a/" and "/b" give "a//b").
std::string StringPathAddComponent(const std::string& dir, const std::string& component);

// Every occurrence of pattern replaced, left to right; the search resumes
// after each inserted replacement. Empty text or pattern: text unchanged.
std::string ReplaceAllStringWithString(const std::string& text, const std::string& pattern,
                                       const std::string& replacement);

// True when path names something that can be opened for reading.
bool FileExist(const char* path);

// Shader library path: "" for an empty path, a path ending in ".metallib" as
// it is, else the directory completed with prefix + "ios.metallib".
std::string VQGetFullMetallibPath(const std::string& path, const std::string& prefix);
// The same on the value of key ("" when absent).
std::string VQGetFullMetallibPath(const std::map<std::string, std::string>& map, const std::string& key,
                                  const std::string& prefix);

}  // namespace vqailib

#endif  // SDK_FOUNDATION_PATH_UTILS_H_
