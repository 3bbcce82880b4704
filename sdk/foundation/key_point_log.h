#ifndef SDK_FOUNDATION_KEY_POINT_LOG_H_
#define SDK_FOUNDATION_KEY_POINT_LOG_H_

#include <memory>
#include <string>

namespace vqailib {

// Key-point log level: 0 information, -1 version announcements, -2 warnings
// and errors, -3 accepted by the console. 0 and -1 print on standard output,
// -2 and -3 on standard error, any other level nowhere.
typedef int NimboAILoggerLevel;

// The agent a host installs to receive key-point lines.
class NimboAILogger {
public:
    virtual ~NimboAILogger() = default;
    // Whether the agent wants lines of this level.
    virtual bool NeedLog(NimboAILoggerLevel level) = 0;
    // Receives one complete line, "[NimboAI] " prefix included. Runs under the
    // logger mutex: key points logged from here on the same thread are dropped.
    virtual void PrintLog(NimboAILoggerLevel level, const std::string& line) = 0;
    // Whether lines of this level shall also go to the console.
    virtual bool NeedLogConsole(NimboAILoggerLevel level) = 0;
};

// Installs agent (an empty pointer uninstalls); the previous one is released.
void SetKeyPointCheckLogAgent(std::shared_ptr<NimboAILogger> agent);
// The agent's NeedLog; false without an agent.
bool NeedKeyPointLog(NimboAILoggerLevel level);
// The agent's NeedLogConsole; true without an agent.
bool NeedKeyPointLogConsole(NimboAILoggerLevel level);
// Hands line to the agent under the logger mutex; nothing without one.
void PrintKeyPointLog(NimboAILoggerLevel level, const std::string& line);
// Writes line and a line feed to the level's console stream, in one write.
void PrintKeyPointLogToConsole(NimboAILoggerLevel level, const std::string& line);

// Appends the printf-style text to *out and returns its length; a null out or
// a length <= 0 appends nothing and returns the length; a failed allocation
// returns 0.
int FormatString(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// One key point: asks the agent once per level question, and only when the
// agent or the console wants the line is "[NimboAI] " + the message formatted
// and handed on. Outside text only ever as a %s argument.
void LogKeyPoint(NimboAILoggerLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace vqailib

#endif  // SDK_FOUNDATION_KEY_POINT_LOG_H_
