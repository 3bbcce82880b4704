/*
 * Collects key-point log lines in memory for tests to search. The agent is shared between the
 * capture object and the SDK's logger, and its mutex guards the lines while other threads may
 * still be logging.
 */
#include "support/key_point_capture.h"

namespace nimbo_test {

class KeyPointCapture::Agent : public vqailib::NimboAILogger {
public:
    bool NeedLog(vqailib::NimboAILoggerLevel) override { return true; }
    bool NeedLogConsole(vqailib::NimboAILoggerLevel) override { return false; }
    void PrintLog(vqailib::NimboAILoggerLevel, const std::string& line) override {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(line);
    }
    mutable std::mutex mutex;
    std::vector<std::string> lines;
};

KeyPointCapture::KeyPointCapture() : agent_(std::make_shared<Agent>()) {
    vqailib::SetKeyPointCheckLogAgent(agent_);
}

KeyPointCapture::~KeyPointCapture() {
    vqailib::SetKeyPointCheckLogAgent(nullptr);
}

std::vector<std::string> KeyPointCapture::Lines() const {
    std::lock_guard<std::mutex> lock(agent_->mutex);
    // The copy is made before the lock is released, so callers can read it freely.
    return agent_->lines;
}

bool KeyPointCapture::Contains(const std::string& text) const {
    // Searches a snapshot; lines logged meanwhile are not seen.
    for (const std::string& line : Lines()) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace nimbo_test
