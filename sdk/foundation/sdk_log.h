#ifndef SDK_FOUNDATION_SDK_LOG_H_
#define SDK_FOUNDATION_SDK_LOG_H_

#include <cstdio>

namespace vqailib {

// Writes "<function> [<tag> - <line>] " and then the caller's own format to
// stream. Text from a file, model or host must only ever be a %s argument,
// never the format.
void SdkLogLine(std::FILE* stream, const char* function, const char* tag, int line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

}  // namespace vqailib

// SDK diagnostic lines carry an empty tag.
#define VQ_LOG_TO(stream, format, ...) ::vqailib::SdkLogLine(stream, __FUNCTION__, "", __LINE__, format, ##__VA_ARGS__)
#define VQ_LOGI(format, ...) VQ_LOG_TO(stdout, format, ##__VA_ARGS__)
#define VQ_LOGE(format, ...) VQ_LOG_TO(stderr, format, ##__VA_ARGS__)

#endif  // SDK_FOUNDATION_SDK_LOG_H_
