#ifndef FACE_ALIGNMENT_JX_LOG_H_
#define FACE_ALIGNMENT_JX_LOG_H_

// Writes "[<level>/<component>] [<function>] " and then the caller's format to
// standard output. Text from a model, file or caller must only ever be a %s
// argument, never the format.
void JXLogLine(char level, const char* component, const char* function, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

#define JX_LOG_COMPONENT "JXFaceAlignment"

#define JX_LOGE(format, ...) JXLogLine('E', JX_LOG_COMPONENT, __FUNCTION__, format, ##__VA_ARGS__)
#define JX_LOGW(format, ...) JXLogLine('W', JX_LOG_COMPONENT, __FUNCTION__, format, ##__VA_ARGS__)

#endif  // FACE_ALIGNMENT_JX_LOG_H_
