#include "sdk/foundation/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vqailib {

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

}  // namespace vqailib
