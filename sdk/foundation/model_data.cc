#include "sdk/foundation/model_data.h"

#include <cstdint>
#include <new>

#include "krn/utils/file_utils.h"
#include "sdk/foundation/sdk_log.h"

namespace vqailib {

namespace {

// Larger than any network file of the library; guards the allocation against a
// sparse or runaway file.
constexpr long kMaxModelFileBytes = 1L << 30;

const char kEncipheredSuffix[] = ".kzt";

bool EndsWithKzt(const std::string& path) {
    constexpr size_t n = sizeof(kEncipheredSuffix) - 1;
    return path.size() >= n && path.compare(path.size() - n, n, kEncipheredSuffix) == 0;
}

// Reads a regular file whole into *bytes; false when it cannot be opened,
// measured, allocated or read.
bool ReadFile(const std::string& path, std::string* bytes) {
    switch (krni::ReadRegularFile(path, kMaxModelFileBytes, bytes)) {
        case krni::FileReadResult::kOk:
            return true;
        case krni::FileReadResult::kReadFailed:
            VQ_LOGI("Error : read file error!\n");
            return false;
        case krni::FileReadResult::kCloseFailed:
            VQ_LOGI("Error : close file failed!\n");
            return false;
        default:
            return false;
    }
}

}  // namespace

std::string GetModelData(const std::string& path, bool tryEnciphered, bool* enciphered) {
    if (path.empty()) {
        return std::string();
    }
    const bool isKzt = EndsWithKzt(path);
    std::string bytes;
    const bool read = ReadFile(path, &bytes);
    if (read && !bytes.empty()) {
        if (enciphered) {
            *enciphered = isKzt;
        }
        return bytes;
    }
    if (!read && !isKzt && tryEnciphered) {
        if (enciphered) {
            *enciphered = true;
        }
        std::string kzt;
        ReadFile(path + kEncipheredSuffix, &kzt);
        return kzt;
    }
    return std::string();
}

}  // namespace vqailib
