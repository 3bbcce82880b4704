#ifndef SDK_FOUNDATION_REPORTER_BASE_H_
#define SDK_FOUNDATION_REPORTER_BASE_H_

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <string>

namespace vqailib {

// Base of algorithm objects that report timings: accumulates named metric
// values (milliseconds) and sends them under event_name_ as decimal text with
// six digits after the point.
//
// Cadence (mode_): 0 latest values every frame_interval_-th appended value
// (all names counted together), 1 averages on the same cadence, 2 latest
// values at the first value time_interval_ seconds or more after the last
// timed report, 3 averages on that cadence, any other mode never. Averages
// cover every value since construction; nothing is reset after a report.
// An object belongs to one thread at a time.
class VQReporterBase {
public:
    // The timed cadences read time(nullptr).
    VQReporterBase();
    // The timed cadences read clock() (whole seconds); the last report time
    // starts at its value now.
    explicit VQReporterBase(std::function<std::time_t()> clock);
    virtual ~VQReporterBase();

    // Records value under name and reports when due; an empty name is ignored.
    void AppendPerformance(const std::string& name, float value);
    // The cadence checks.
    void ReportPerformanceIfNeeded();
    void ReportPerformanceIfNeededByFrame();
    void ReportPerformanceIfNeededByTime();
    // Send one event now.
    void ReportLatestPerformance();
    void ReportAveragePerformance();
    // Sends one event now with the single parameter "setup_model" (or name)
    // -> ms.
    void ReportSetupModelCost(float ms);
    void ReportSetupModelCost(const std::string& name, float ms);

protected:
    std::string event_name_;
    int32_t mode_ = 0;
    int32_t frame_interval_ = 150;  // below 1 acts as 1
    int32_t time_interval_ = 5;     // seconds
    int32_t frame_counter_ = 0;
    std::time_t last_report_time_ = 0;
    // Double sums: a float sum stops taking small values past 2^24.
    std::map<std::string, double> sums_;
    std::map<std::string, int> counts_;
    std::map<std::string, float> latest_values_;

private:
    std::function<std::time_t()> clock_;
};

}  // namespace vqailib

#endif  // SDK_FOUNDATION_REPORTER_BASE_H_
