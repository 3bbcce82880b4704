#ifndef KRN_CORE_STATUS_H_
#define KRN_CORE_STATUS_H_

#include <string>

namespace krni {

// Every code the engine constructs, grouped by their leading hex digit.
enum StatusCode : int {
    KRN_OK = 0x0,

    // parameters
    KRNERR_PARAM_ERR         = 0x1000,
    KRNERR_INVALID_NETCFG    = 0x1002,
    KRNERR_NULL_PARAM        = 0x1004,
    KRNERR_INVALID_GROUP     = 0x1005,

    // model or implementation
    KRNERR_INVALID_MODEL     = 0x2000,
    KRNERR_UNSUPPORT_NET     = 0x2000,
    KRNERR_NOT_IMPLEMENTED   = 0x2001,

    // layers
    KRNERR_LAYER_ERR         = 0x3000,
    KRNERR_PARAM_UNSUPPORTED = 0x3001,
    KRNERR_NO_CONVERTER      = 0x3003,

    // resources and data types
    KRNERR_MODEL_ERR         = 0x4000,
    KRNERR_ILLEGAL_MODEL     = 0x4001,

    // command queues and platform model loading
    KRNERR_COMMAND_QUEUE     = 0x5000,
    KRNERR_CONTEXT_ERR       = 0x5004,

    // run time
    KRNERR_INST_ERR          = 0x6000,
    KRNERR_INVALID_SIZE      = 0x6002,
    KRNERR_UNSUPPORT_TYPE    = 0x6004,
    KRNERR_INVALID_CONTENT   = 0x6005,
    KRNERR_WRITE_FAILED      = 0x6006,
    KRNERR_SET_CPU_AFFINITY  = 0x6007,
    KRNERR_OPEN_FILE         = 0x6008,

    // memory sharing
    KRNERR_SHARE_MEMORY_MODE_NOT_SUPPORT = 0x8000,
    KRNERR_SHARED_MEMORY_NOT_SET         = 0x8001,
    KRNERR_SHARED_MEMORY_THREAD          = 0x8003,
    KRNERR_SHARE_MEMORY_MODE_UNSUPPORTED = 0x8004,

    // devices and contexts
    KRNERR_DEVICE_NOT_SUPPORT = 0x9000,
    KRNERR_DEVICE_LIBRARY     = 0x9001,
    KRNERR_DEVICE_CONTEXT     = 0x9002,
    KRNERR_DEVICE_DATA_FORMAT = 0x9004,

    // optimizer
    KRNERR_NET_OPTIMIZER     = 0x10005,

    // unsupported quantised resource kind in a weight file
    KRNERR_QUANT_RESOURCE    = -1,
};

// The default message of a code: four codes have one, every other code "".
std::string StatusGetDefaultMessage(int code);

// Result of every fallible engine operation: a code (0 success) and a message.
class Status {
public:
    // "OK" (exactly) and "" both stand for the code's default message.
    Status(int code = KRN_OK, std::string message = "OK");

    Status& operator=(int code);

    bool operator==(int code) const { return code_ == code; }
    bool operator!=(int code) const { return code_ != code; }
    operator int() const { return code_; }
    // True on success, the opposite of the int form.
    explicit operator bool() const { return code_ == KRN_OK; }

    // "code: 0x%04X msg: <message>"
    std::string description() const;

    int code() const { return code_; }
    const std::string& message() const { return message_; }

private:
    int code_ = KRN_OK;
    std::string message_;
};

}  // namespace krni

#endif  // KRN_CORE_STATUS_H_
