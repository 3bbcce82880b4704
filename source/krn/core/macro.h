#ifndef KRN_CORE_MACRO_H_
#define KRN_CORE_MACRO_H_

#include <cstdio>

namespace krni {

// Writes "<level>/<tag>: <function> [File <file>][Line <line>] " and then the
// caller's own format. Text from a model, file or caller must only ever be a
// %s argument, never the format.
void LogLine(std::FILE* stream, char level, const char* tag, const char* function, const char* file, int line,
             const char* format, ...) __attribute__((format(printf, 7, 8)));

}  // namespace krni

#define KRN_LOG_TAG "krn"

#define LOGE_TAG(tag, format, ...) \
    ::krni::LogLine(stderr, 'E', tag, __FUNCTION__, __FILE__, __LINE__, format, ##__VA_ARGS__)
#define LOGI_TAG(tag, format, ...) \
    ::krni::LogLine(stdout, 'I', tag, __FUNCTION__, __FILE__, __LINE__, format, ##__VA_ARGS__)

#define LOGE(format, ...) LOGE_TAG(KRN_LOG_TAG, format, ##__VA_ARGS__)
#define LOGI(format, ...) LOGI_TAG(KRN_LOG_TAG, format, ##__VA_ARGS__)

// Returns the status from the enclosing function when it is a failure.
#define RETURN_ON_NEQ(status, expected)         \
    do {                                        \
        ::krni::Status _status = (status);      \
        if (_status != (expected)) {            \
            return _status;                     \
        }                                       \
    } while (0)

#define CHECK_PARAM_NULL(param)                                        \
    do {                                                               \
        if (!(param)) {                                                \
            LOGE("Error: param is nil\n");                             \
            return ::krni::Status(::krni::KRNERR_PARAM_ERR, "Error: param is nil"); \
        }                                                              \
    } while (0)

#define KRN_UNUSED(x) (void)(x)

#endif  // KRN_CORE_MACRO_H_
