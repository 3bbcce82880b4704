#include "sdk/foundation/model_data.h"

#include <cstdint>
#include <new>

#include "sdk/foundation/regular_file.h"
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
    std::FILE* file = OpenRegularFileForReading(path);
    if (!file) {
        return false;
    }
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        length = std::ftell(file);
    }
    if (length < 0 || length > kMaxModelFileBytes || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return false;
    }
    std::string buffer;
    try {
        buffer.resize(static_cast<size_t>(length));
    } catch (const std::bad_alloc&) {
        std::fclose(file);
        return false;
    }
    const size_t got = length > 0 ? std::fread(&buffer[0], 1, buffer.size(), file) : 0;
    if (got != buffer.size()) {
        VQ_LOGI("Error : read file error!\n");
        std::fclose(file);
        return false;
    }
    if (std::fclose(file) != 0) {
        VQ_LOGI("Error : close file failed!\n");
        return false;
    }
    *bytes = std::move(buffer);
    return true;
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
