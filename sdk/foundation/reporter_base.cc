/*
 * Collects named timings and sends them through the shared VQReporter. AppendPerformance stores
 * the newest value, the sum and the count for a name, then runs the cadence check that mode_
 * selects; when due, one event goes out with all names seen so far. Setup costs bypass this
 * bookkeeping and are sent at once.
 */
#include "sdk/foundation/reporter_base.h"

#include <unordered_map>

#include "sdk/foundation/report_keys.h"
#include "sdk/foundation/reporter.h"

namespace vqailib {

VQReporterBase::VQReporterBase() : VQReporterBase([] { return std::time(nullptr); }) {}

VQReporterBase::VQReporterBase(std::function<std::time_t()> clock) : clock_(std::move(clock)) {
    // Starting from the clock's current value keeps the first timed report from being due at once,
    // as it would be with a start time of 0.
    last_report_time_ = clock_();
}

VQReporterBase::~VQReporterBase() = default;

void VQReporterBase::AppendPerformance(const std::string& name, float value) {
    if (name.empty()) {
        return;
    }
    latest_values_[name] = value;
    sums_[name] += value;
    counts_[name] += 1;
    ReportPerformanceIfNeeded();
}

void VQReporterBase::ReportPerformanceIfNeeded() {
    if (mode_ == 0 || mode_ == 1) {
        ReportPerformanceIfNeededByFrame();
    } else if (mode_ == 2 || mode_ == 3) {
        ReportPerformanceIfNeededByTime();
    }
}

void VQReporterBase::ReportPerformanceIfNeededByFrame() {
    const int32_t interval = frame_interval_ < 1 ? 1 : frame_interval_;
    // With an interval of 150 the counter runs from 1 to 149 and wraps to 0 on the 150th value, so
    // an object that appends two names per frame reports once in 75 frames.
    frame_counter_ = (frame_counter_ + 1) % interval;
    if (frame_counter_ != 0) {
        return;
    }
    if (mode_ == 0) {
        ReportLatestPerformance();
    } else if (mode_ == 1) {
        ReportAveragePerformance();
    }
}

void VQReporterBase::ReportPerformanceIfNeededByTime() {
    const std::time_t now = clock_();
    if (now - last_report_time_ < time_interval_) {
        return;
    }
    last_report_time_ = now;
    if (mode_ == 3) {
        ReportAveragePerformance();
    } else if (mode_ == 2) {
        ReportLatestPerformance();
    }
}

void VQReporterBase::ReportLatestPerformance() {
    std::unordered_map<std::string, std::string> params;
    for (const auto& entry : latest_values_) {
        params[entry.first] = std::to_string(entry.second);
    }
    VQReporter::getInstance()->Report(event_name_, params);
}

void VQReporterBase::ReportAveragePerformance() {
    std::unordered_map<std::string, std::string> params;
    for (const auto& entry : sums_) {
        const auto count = counts_.find(entry.first);
        // Values 10 and 20 give sum 30 and count 2, sent as "15.000000"; the floor of 1 rules out
        // division by zero.
        const int n = count == counts_.end() || count->second < 1 ? 1 : count->second;
        params[entry.first] = std::to_string(static_cast<float>(entry.second / n));
    }
    VQReporter::getInstance()->Report(event_name_, params);
}

void VQReporterBase::ReportSetupModelCost(float ms) { ReportSetupModelCost(kSetupModelKey, ms); }

void VQReporterBase::ReportSetupModelCost(const std::string& name, float ms) {
    VQReporter::getInstance()->Report(event_name_, {{name, std::to_string(ms)}});
}

}  // namespace vqailib
