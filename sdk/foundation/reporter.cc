/*
 * Merges a caller's event parameters with a shared map of common parameters, turns the result into
 * a JSON object and passes it to VQCVReporter. ReportError goes through Report, so it gets the
 * same merge. The common map is read and edited under ReporterMutex().
 */
#include "sdk/foundation/reporter.h"

#include <mutex>
#include <nlohmann/json.hpp>

#include "sdk/foundation/reporter_mutex.h"
#include "sdk/foundation/vqcv_reporter.h"

namespace vqailib {

std::shared_ptr<VQReporter> VQReporter::instance;
VQReporter::Params VQReporter::CommonParam = VQReporter::CreateCommonParam();

// A function-local static is built on the first call, so the mutex is ready even for a caller that
// runs during static initialization.
std::mutex& ReporterMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<VQReporter> VQReporter::getInstance() {
    static std::once_flag once;
    std::call_once(once, [] { instance = std::make_shared<VQReporter>(); });
    return instance;
}

VQReporter::Params VQReporter::CreateCommonParam() {
    Params params;
    params.max_load_factor(1.0f);
    return params;
}

void VQReporter::Report(const std::string& event, const Params& params) {
    Params copy = params;
    {
        std::lock_guard<std::mutex> lock(ReporterMutex());
        for (const auto& entry : CommonParam) {
            copy[entry.first] = entry.second;
        }
    }
    // This must stay outside the lock: VQCVReporter::reportClass() takes the same mutex, which is
    // not recursive, so arriving there with it held would deadlock.
    VQReporterImpl::ReportInternal(event, copy);
}

void VQReporter::ReportError(const std::string& event, std::string type, std::string message) {
    Report(event, {{"error_type", std::move(type)}, {"error_msg", std::move(message)}});
}

void VQReporter::SetCommonParam(const Params& params) {
    std::lock_guard<std::mutex> lock(ReporterMutex());
    for (const auto& entry : params) {
        CommonParam[entry.first] = entry.second;
    }
}

void VQReporter::SetCommonParam(const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> lock(ReporterMutex());
    CommonParam[key] = value;
}

void VQReporter::ClearCommonParam() {
    std::lock_guard<std::mutex> lock(ReporterMutex());
    CommonParam.clear();
}

void VQReporterImpl::ReportInternal(const std::string& event,
                                    const std::unordered_map<std::string, std::string>& params) {
    // Starting from object() makes an event without parameters carry {} instead of JSON null.
    nlohmann::json dictionary = nlohmann::json::object();
    for (const auto& entry : params) {
        dictionary[entry.first] = entry.second;
    }
    VQCVReporter::shareInstance()->reportData(event, dictionary);
}

}  // namespace vqailib
