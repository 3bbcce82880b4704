#include "platform/foundation/ns_error.h"

#include <utility>

#include <nlohmann/json.hpp>

NSError::NSError(std::string domain, int64_t code, const nlohmann::json& userInfo)
    : domain_(std::move(domain)),
      code_(code),
      user_info_(std::make_shared<const nlohmann::json>(userInfo.is_object() ? userInfo
                                                                              : nlohmann::json::object())) {}

NSError::~NSError() = default;

const nlohmann::json& NSError::userInfo() const {
    return *user_info_;
}
