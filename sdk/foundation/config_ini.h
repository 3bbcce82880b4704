#ifndef SDK_FOUNDATION_CONFIG_INI_H_
#define SDK_FOUNDATION_CONFIG_INI_H_

#include <map>
#include <string>

namespace vqailib {

// Adds the "key=value" lines of a config.ini file to map; keys already in the
// map keep their value, and within the file the first occurrence wins.
// Lines are read 1100 characters at a time (the rest of a longer line is read
// as a line of its own); a key is 1 to 100 characters before the first '='
// (longer keys make the line ignored), every '=' after it is skipped, and the
// value runs to the line feed, cut to 1000 characters. Nothing is trimmed, a
// carriage return stays in the value. Empty, '#' and malformed lines are
// skipped. Returns 0, -10 when the file cannot be opened or is not a regular
// file (map untouched), -11 when closing it fails (entries read stay).
int ParseConfigFileToMap(const std::string& path, std::map<std::string, std::string>* map);

// A new map filled the same way; empty when the file cannot be opened.
std::map<std::string, std::string> ParseConfigFileToMap(const std::string& path);

}  // namespace vqailib

#endif  // SDK_FOUNDATION_CONFIG_INI_H_
