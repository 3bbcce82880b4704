#ifndef KRN_UTILS_FILE_UTILS_H_
#define KRN_UTILS_FILE_UTILS_H_

#include <cstddef>
#include <cstdio>
#include <string>

namespace krni {

// Opens path for binary reading when it names a regular file (after
// following links), else returns null. A directory, FIFO or device never
// reaches a reader: a FIFO would block the open or the read, a device has no
// length. The caller closes the stream.
std::FILE* OpenRegularFileForReading(const std::string& path);

enum class FileReadResult {
    kOk,
    kUnavailable,  // not a readable regular file, longer than allowed, or no memory
    kReadFailed,   // fewer bytes came than the file's length
    kCloseFailed,
};

// Reads the whole regular file at path into *content when it holds at most
// max_bytes. *content is left untouched unless the answer is kOk, so callers
// can log their own message for each failure.
FileReadResult ReadRegularFile(const std::string& path, std::size_t max_bytes, std::string* content);

}  // namespace krni

#endif  // KRN_UTILS_FILE_UTILS_H_
