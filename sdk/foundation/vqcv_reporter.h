#ifndef SDK_FOUNDATION_VQCV_REPORTER_H_
#define SDK_FOUNDATION_VQCV_REPORTER_H_

#include <atomic>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

class NimboHostClass;
class NimboHostObject;

// Hands events to the host's analytics classes, found by name: an event of
// class "TalloEvent" made with initWithAppKey:code:type:success:params: and
// passed to reportEvent: of a "TalloReport" object. When a class or method is
// missing, reporting switches itself off for good and events are dropped
// silently. Arguments travel as std::any: the initialiser gets the
// application key and the event name (std::string), type 0 (int), success
// true (bool) and the params (nlohmann::json); reportEvent: gets the event
// object (std::shared_ptr<NimboHostObject>). The application key is never
// logged.
class VQCVReporter {
public:
    VQCVReporter();
    ~VQCVReporter();

    // The shared reporter, made once; every reporting path of the library
    // uses it, so its off switch is process-wide.
    static std::shared_ptr<VQCVReporter> shareInstance();

    // The "TalloReport" class, looked up until found.
    std::shared_ptr<const NimboHostClass> reportClass();
    void setReportClass(std::shared_ptr<const NimboHostClass> cls);
    // An instance of reportClass(), made on first use (null without the class).
    std::shared_ptr<NimboHostObject> talloReport();
    void setTalloReport(std::shared_ptr<NimboHostObject> object);

    // Sends one event; params is an object of string values.
    void reportData(const std::string& event, const nlohmann::json& params);
    // Whether reporting has switched itself off.
    bool reportingOff() const { return reporting_off_.load(); }
    // Forgets the report class and object and switches reporting on again,
    // for a host that registers its analytics classes after a first report.
    void resetReporting();

private:
    std::shared_ptr<const NimboHostClass> report_class_;  // guarded by the reporter mutex
    std::shared_ptr<NimboHostObject> tallo_report_;       // guarded by the reporter mutex
    std::atomic<bool> reporting_off_{false};
};

#endif  // SDK_FOUNDATION_VQCV_REPORTER_H_
