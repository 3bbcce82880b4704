/*
 * Looks up model paths in a string map and falls back to defaults or to names joined onto a
 * directory. The path lookups test whether a key is present, not whether its value is non-empty,
 * so an entry set to "" overrides the default. The root path differs: absent and empty are treated
 * alike.
 */
#include "sdk/foundation/model_config.h"

namespace vqailib {

std::string SafeGetStringValueFromMap(const std::map<std::string, std::string>& map, const std::string& key) {
    const auto it = map.find(key);
    return it == map.end() ? std::string() : it->second;
}

std::string SDKModelConfig::GetModelPathForKey(const std::string& key) const {
    return SafeGetStringValueFromMap(map, key);
}

std::string SDKModelConfig::GetRootPath(bool withSlash) const {
    std::string root = SafeGetStringValueFromMap(map, kRootPathKey);
    // The empty test must precede back(), which is undefined on an empty string.
    if (withSlash && !root.empty() && root.back() != '/') {
        root.push_back('/');
    }
    return root;
}

std::string SDKModelConfig::GetConfigIniPath(const std::string& defaultName) const {
    const std::string root = GetRootPath(true);
    if (root.empty()) {
        return std::string();
    }
    // With root "/models" and no file name entry, the default "config.ini" gives
    // "/models/config.ini".
    const auto it = map.find(kConfigIniFileNameKey);
    return root + (it == map.end() ? defaultName : it->second);
}

std::string SDKModelConfig::GetPathForKey(const std::string& key, const std::string& defaultPath) const {
    const auto it = map.find(key);
    return it == map.end() ? defaultPath : it->second;
}

std::string SDKModelConfig::GetPathForKey(const std::string& key, const std::string& dir,
                                          const std::string& fileName) const {
    const auto it = map.find(key);
    if (it != map.end()) {
        return it->second;
    }
    if (dir.empty() || fileName.empty()) {
        return std::string();
    }
    // No separator is added, so dir should already end in '/', as GetRootPath(true) returns it.
    return dir + fileName;
}

std::string SDKModelConfig::GetPathForKey(const std::string& key, const std::string& dir,
                                          const std::map<std::string, std::string>& ini,
                                          const std::string& defaultName) const {
    // The same key serves both maps, and the configuration's own entry still wins over the name
    // found in ini.
    const auto it = ini.find(key);
    return GetPathForKey(key, dir, it == ini.end() ? defaultName : it->second);
}

}  // namespace vqailib
