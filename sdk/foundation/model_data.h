#ifndef SDK_FOUNDATION_MODEL_DATA_H_
#define SDK_FOUNDATION_MODEL_DATA_H_

#include <string>

namespace vqailib {

// Reads a model file whole (the bytes may hold NULs). A path ending in ".kzt"
// is enciphered: the bytes come back as stored and *enciphered is set (the
// engine deciphers). When path cannot be read, does not end in ".kzt" and
// tryEnciphered is set, path + ".kzt" is read instead and *enciphered set to
// true, whatever that read gives. An empty path, an empty file or a failed
// read give "" and leave *enciphered alone. Only regular files are read.
// enciphered may be null.
std::string GetModelData(const std::string& path, bool tryEnciphered, bool* enciphered);

}  // namespace vqailib

#endif  // SDK_FOUNDATION_MODEL_DATA_H_
