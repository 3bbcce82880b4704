#ifndef NIMBO_TESTS_SUPPORT_SCOPED_ENV_H_
#define NIMBO_TESTS_SUPPORT_SCOPED_ENV_H_

#include <optional>
#include <string>

namespace nimbo_test {

// Sets (or, with nullopt, unsets) one environment variable and puts its
// former value back when the object goes. Tests using it must not run
// threads that read the environment meanwhile.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

}  // namespace nimbo_test

#endif
