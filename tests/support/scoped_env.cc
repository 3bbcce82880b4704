/*
 * Overrides one environment variable for an object's lifetime, through one helper that serves both
 * the change and its undoing.
 */
#include "support/scoped_env.h"

#include <cstdlib>
#include <utility>

namespace nimbo_test {

namespace {

void SetOrUnsetEnv(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        setenv(name.c_str(), value->c_str(), 1);
    } else {
        unsetenv(name.c_str());
    }
}

}  // namespace

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    // The copy is taken before the write, since setenv may invalidate the pointer getenv returned.
    if (const char* old = std::getenv(name_.c_str())) previous_ = std::string(old);
    SetOrUnsetEnv(name_, value);
}

ScopedEnv::~ScopedEnv() {
    SetOrUnsetEnv(name_, previous_);
}

}  // namespace nimbo_test
