#ifndef SDK_FOUNDATION_REGULAR_FILE_H_
#define SDK_FOUNDATION_REGULAR_FILE_H_

#include <cstdio>
#include <string>

namespace vqailib {

// Opens path for binary reading when it names a regular file (after
// following links), else returns null. A directory, FIFO or device never
// reaches a reader: a FIFO would block the open or the read, a device has no
// length. The caller closes the stream.
std::FILE* OpenRegularFileForReading(const std::string& path);

}  // namespace vqailib

#endif  // SDK_FOUNDATION_REGULAR_FILE_H_
