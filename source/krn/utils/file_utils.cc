/*
 * Opens and reads whole files, refusing anything that is not a regular file. ReadRegularFile gets
 * its stream from OpenRegularFileForReading, measures it by seeking to the end, fills a local
 * buffer and hands that over once the close has succeeded.
 */
#include "krn/utils/file_utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

namespace krni {

std::FILE* OpenRegularFileForReading(const std::string& path) {
    if (path.empty()) {
        return nullptr;
    }
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the type
    // is then checked on the opened descriptor, so it cannot change between
    // check and read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    // Non-blocking mode was wanted for the open alone, so it is cleared before stdio takes the
    // descriptor.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
    }
    return file;
}

FileReadResult ReadRegularFile(const std::string& path, std::size_t max_bytes, std::string* content) {
    std::FILE* file = OpenRegularFileForReading(path);
    if (!file) {
        return FileReadResult::kUnavailable;
    }
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        length = std::ftell(file);
    }
    // The limit is tested before the buffer is sized, so an oversized file costs no memory. A
    // failed seek or ftell leaves length negative and ends here too.
    if (length < 0 || static_cast<unsigned long>(length) > max_bytes || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return FileReadResult::kUnavailable;
    }
    std::string buffer;
    try {
        buffer.resize(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
        std::fclose(file);
        return FileReadResult::kUnavailable;
    }
    // An empty file skips fread: got and the buffer size are both 0, and the result is kOk with
    // empty content.
    const std::size_t got = length > 0 ? std::fread(&buffer[0], 1, buffer.size(), file) : 0;
    if (got != buffer.size()) {
        std::fclose(file);
        return FileReadResult::kReadFailed;
    }
    if (std::fclose(file) != 0) {
        return FileReadResult::kCloseFailed;
    }
    content->swap(buffer);
    return FileReadResult::kOk;
}

}  // namespace krni
