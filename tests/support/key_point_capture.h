#ifndef NIMBO_TESTS_SUPPORT_KEY_POINT_CAPTURE_H_
#define NIMBO_TESTS_SUPPORT_KEY_POINT_CAPTURE_H_

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/foundation/key_point_log.h"

namespace nimbo_test {

// Installs itself as the key-point log agent for its lifetime and keeps every
// line of every level (nothing goes to the console); uninstalls on
// destruction.
class KeyPointCapture {
public:
    KeyPointCapture();
    ~KeyPointCapture();
    KeyPointCapture(const KeyPointCapture&) = delete;
    KeyPointCapture& operator=(const KeyPointCapture&) = delete;

    // Every line so far, "[NimboAI] " prefix included.
    std::vector<std::string> Lines() const;
    // True when a line contains text.
    bool Contains(const std::string& text) const;

private:
    class Agent;
    std::shared_ptr<Agent> agent_;
};

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_KEY_POINT_CAPTURE_H_
