#ifndef PLATFORM_FOUNDATION_NS_ERROR_H_
#define PLATFORM_FOUNDATION_NS_ERROR_H_

// Stand-in for the platform's error object: a domain, a code and a
// dictionary of details. Immutable; made with
// std::make_shared<NSError>(domain, code, userInfo).

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

class NSError {
public:
    // A userInfo that is not a JSON object (null, say) is stored as an empty
    // object, so readers can always look keys up.
    NSError(std::string domain, int64_t code, const nlohmann::json& userInfo);
    // An error whose userInfo holds only the description, under
    // "NSLocalizedDescription" (for callers without the JSON header).
    static std::shared_ptr<NSError> errorWithDescription(std::string domain, int64_t code,
                                                         const std::string& description);
    ~NSError();
    NSError(const NSError&) = default;
    NSError& operator=(const NSError&) = default;

    const std::string& domain() const { return domain_; }
    int64_t code() const { return code_; }
    // A JSON object.
    const nlohmann::json& userInfo() const;
    // userInfo's "NSLocalizedDescription" when it is a string, else
    // "The operation couldn't be completed. (<domain> error <code>.)".
    std::string localizedDescription() const;

private:
    std::string domain_;
    int64_t code_ = 0;
    std::shared_ptr<const nlohmann::json> user_info_;
};

#endif  // PLATFORM_FOUNDATION_NS_ERROR_H_
