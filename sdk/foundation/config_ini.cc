/*
 * Reads a configuration file chunk by chunk and collects its key and value pairs.
 * ParseConfigFileToMap opens the file, passes each chunk to ParseEntry and inserts what that
 * accepts; the overload returning a map drops the status code.
 */
#include "sdk/foundation/config_ini.h"

#include <cstring>

#include "krn/utils/file_utils.h"

namespace vqailib {

namespace {

// fgets reserves one byte for the terminating zero, leaving 1100 characters per read.
constexpr size_t kLineBufferBytes = 1101;
constexpr size_t kMaxKeyChars = 100;
constexpr size_t kMaxValueChars = 1000;

// Parses one chunk read by fgets; false for a line that adds nothing.
bool ParseEntry(const char* line, std::string* key, std::string* value) {
    if (line[0] == '\0' || line[0] == '\n' || line[0] == '#') {
        return false;
    }
    const size_t length = std::strlen(line);
    size_t pos = 0;
    while (pos < length && line[pos] != '=' && pos < kMaxKeyChars) {
        ++pos;
    }
    // A 100-character key stops the scan right on its '='; with 101 characters the scan stops on a
    // key character and the line is refused.
    if (pos == 0 || pos >= length || line[pos] != '=') {
        return false;  // empty key, no '=', or a key longer than allowed
    }
    key->assign(line, pos);
    // Skips a run of signs, so "a==b" gives key "a" and value "b".
    while (pos < length && line[pos] == '=') {
        ++pos;
    }
    const size_t start = pos;
    while (pos < length && line[pos] != '\n' && pos - start < kMaxValueChars) {
        ++pos;
    }
    // "a=" followed by a line feed has no value and adds no entry.
    if (pos == start) {
        return false;
    }
    value->assign(line + start, pos - start);
    return true;
}

}  // namespace

int ParseConfigFileToMap(const std::string& path, std::map<std::string, std::string>* map) {
    std::FILE* file = krni::OpenRegularFileForReading(path);
    if (!file) {
        return -10;
    }
    char line[kLineBufferBytes];
    std::string key;
    std::string value;
    while (std::fgets(line, sizeof(line), file)) {
        if (map && ParseEntry(line, &key, &value)) {
            // emplace does not overwrite, which is what lets the first occurrence win.
            map->emplace(key, value);
        }
    }
    return std::fclose(file) == 0 ? 0 : -11;
}

std::map<std::string, std::string> ParseConfigFileToMap(const std::string& path) {
    std::map<std::string, std::string> map;
    ParseConfigFileToMap(path, &map);
    return map;
}

}  // namespace vqailib
