#ifndef SDK_FOUNDATION_MODEL_CONFIG_H_
#define SDK_FOUNDATION_MODEL_CONFIG_H_

#include <map>
#include <string>

namespace vqailib {

// Key of the model root directory.
inline const std::string kRootPathKey = "root-path";
// Key of the configuration file name inside the root directory.
inline const std::string kConfigIniFileNameKey = "config.ini-filename";

// Value of key, or "" when absent. Never inserts.
std::string SafeGetStringValueFromMap(const std::map<std::string, std::string>& map, const std::string& key);

// Model-directory configuration a host hands to an algorithm object: the root
// directory, an optional config file name and per-model path keys. Every
// lookup is const and never inserts.
struct SDKModelConfig {
    std::map<std::string, std::string> map;

    // Value of key, or "".
    std::string GetModelPathForKey(const std::string& key) const;
    // Value of "root-path" ("" when absent); withSlash appends a '/' to a
    // non-empty value that lacks one.
    std::string GetRootPath(bool withSlash) const;
    // GetRootPath(true) + the value of "config.ini-filename" (or defaultName);
    // "" when there is no root path.
    std::string GetConfigIniPath(const std::string& defaultName) const;
    // Value of key, else defaultPath.
    std::string GetPathForKey(const std::string& key, const std::string& defaultPath) const;
    // Value of key; else dir + fileName (plain concatenation) when both are
    // non-empty; else "".
    std::string GetPathForKey(const std::string& key, const std::string& dir, const std::string& fileName) const;
    // As above, the file name taken from ini under key, or defaultName.
    std::string GetPathForKey(const std::string& key, const std::string& dir,
                              const std::map<std::string, std::string>& ini, const std::string& defaultName) const;
};

}  // namespace vqailib

#endif  // SDK_FOUNDATION_MODEL_CONFIG_H_
