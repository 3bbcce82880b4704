/*
 * Builds statuses and their text: a message that is empty or exactly "OK" is replaced by the
 * code's default, so a plain success carries an empty message.
 */
#include "krn/core/status.h"

#include <cstdio>

namespace krni {

std::string StatusGetDefaultMessage(int code) {
    switch (code) {
        case KRNERR_INVALID_NETCFG:
            return "invalid net config, proto or model is invalid";
        case KRNERR_SET_CPU_AFFINITY:
            return "failed to set cpu affinity";
        case KRNERR_DEVICE_NOT_SUPPORT:
            return "device is nil or unsupported";
        case KRNERR_DEVICE_CONTEXT:
            return "context is nil or created failed";
        default:
            return "";
    }
}

Status::Status(int code, std::string message) : code_(code) {
    if (message.empty() || message == "OK") {
        message_ = StatusGetDefaultMessage(code);
    } else {
        message_ = std::move(message);
    }
}

Status& Status::operator=(int code) {
    code_    = code;
    message_ = StatusGetDefaultMessage(code);
    return *this;
}

std::string Status::description() const {
    char code_text[16];
    // Four digits is a minimum width, not a limit: 0x1000 prints as 1000, 0x10005 as 10005 and -1
    // as FFFFFFFF, which still fits the 16 characters.
    std::snprintf(code_text, sizeof(code_text), "%04X", static_cast<unsigned int>(code_));
    return std::string("code: 0x") + code_text + " msg: " + message_;
}

}  // namespace krni
