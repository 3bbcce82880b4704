/*
 * Carries an error's domain, code and details. The details sit in a shared, immutable JSON object,
 * so copying an error copies a pointer and not the dictionary. The constructor guarantees an
 * object there, which lets localizedDescription() search it without a type check.
 */
#include "platform/foundation/ns_error.h"

#include <utility>

#include <nlohmann/json.hpp>

NSError::NSError(std::string domain, int64_t code, const nlohmann::json& userInfo)
    : domain_(std::move(domain)),
      code_(code),
      user_info_(std::make_shared<const nlohmann::json>(userInfo.is_object() ? userInfo
                                                                              : nlohmann::json::object())) {}

NSError::~NSError() = default;

std::shared_ptr<NSError> NSError::errorWithDescription(std::string domain, int64_t code,
                                                       const std::string& description) {
    return std::make_shared<NSError>(std::move(domain), code, nlohmann::json{{"NSLocalizedDescription", description}});
}

const nlohmann::json& NSError::userInfo() const {
    return *user_info_;
}

std::string NSError::localizedDescription() const {
    auto it = user_info_->find("NSLocalizedDescription");
    // A description of another type is passed over, since get<std::string>() would throw on it.
    if (it != user_info_->end() && it->is_string()) {
        return it->get<std::string>();
    }
    return "The operation couldn't be completed. (" + domain_ + " error " + std::to_string(code_) + ".)";
}
