#ifndef SDK_FOUNDATION_REPORTER_H_
#define SDK_FOUNDATION_REPORTER_H_

#include <memory>
#include <string>
#include <unordered_map>

namespace vqailib {

// The process-wide telemetry sink: adds the common parameters to every event
// and hands it to the host's analytics classes. Safe from any thread.
class VQReporter {
public:
    using Params = std::unordered_map<std::string, std::string>;

    // The shared reporter, made once on first use.
    static std::shared_ptr<VQReporter> getInstance();
    // An empty parameter map with maximum load factor 1.0.
    static Params CreateCommonParam();

    // Sends event with params; a common parameter replaces a caller's
    // parameter of the same key.
    void Report(const std::string& event, const Params& params);
    // Sends event with exactly "error_type" -> type and "error_msg" -> message
    // (plus the common parameters).
    void ReportError(const std::string& event, std::string type, std::string message);
    // Set entries of the common parameters, replacing existing values.
    void SetCommonParam(const Params& params);
    void SetCommonParam(const std::string& key, const std::string& value);
    // Removes every common parameter.
    void ClearCommonParam();

private:
    static std::shared_ptr<VQReporter> instance;
    static Params CommonParam;  // guarded by the reporter mutex
};

// Bridge from an event to the host's analytics classes.
class VQReporterImpl {
public:
    static void ReportInternal(const std::string& event, const std::unordered_map<std::string, std::string>& params);
};

}  // namespace vqailib

#endif  // SDK_FOUNDATION_REPORTER_H_
