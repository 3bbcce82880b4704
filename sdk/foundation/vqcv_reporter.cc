/*
 * Delivers events to classes the host has registered by name. reportData looks up the event class,
 * creates and initialises an event object, then finds the report class and passes that object to
 * its report object. The report class and object are cached under ReporterMutex(), while
 * reporting_off_ is an atomic flag that ends later calls at their first check.
 */
#include "sdk/foundation/vqcv_reporter.h"

#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/foundation/class_registry.h"
#include "sdk/foundation/reporter_mutex.h"

#ifndef NIMBO_REPORT_APP_KEY
#error "NIMBO_REPORT_APP_KEY is set by the build"
#endif

namespace {

const char kEventClassName[] = "TalloEvent";
const char kReportClassName[] = "TalloReport";
const char kEventInitSelector[] = "initWithAppKey:code:type:success:params:";
const char kReportEventSelector[] = "reportEvent:";

}  // namespace

VQCVReporter::VQCVReporter() = default;

VQCVReporter::~VQCVReporter() = default;

std::shared_ptr<VQCVReporter> VQCVReporter::shareInstance() {
    static std::once_flag once;
    static std::shared_ptr<VQCVReporter> shared;
    std::call_once(once, [] { shared = std::make_shared<VQCVReporter>(); });
    return shared;
}

std::shared_ptr<const NimboHostClass> VQCVReporter::reportClass() {
    std::lock_guard<std::mutex> lock(vqailib::ReporterMutex());
    // A failed lookup leaves the field null, so the next call searches again; a class once found
    // is kept until it is replaced or reset.
    if (!report_class_) {
        report_class_ = NimboClassRegistry::Lookup(kReportClassName);
    }
    return report_class_;
}

void VQCVReporter::setReportClass(std::shared_ptr<const NimboHostClass> cls) {
    std::lock_guard<std::mutex> lock(vqailib::ReporterMutex());
    report_class_ = std::move(cls);
}

std::shared_ptr<NimboHostObject> VQCVReporter::talloReport() {
    // reportClass() locks the same non-recursive mutex, so it has to finish before the lock below
    // is taken.
    std::shared_ptr<const NimboHostClass> cls = reportClass();
    {
        std::lock_guard<std::mutex> lock(vqailib::ReporterMutex());
        if (tallo_report_ || !cls) {
            return tallo_report_;
        }
    }
    // The host's factory runs outside the lock; the first object stored wins.
    std::shared_ptr<NimboHostObject> made = cls->Create();
    std::lock_guard<std::mutex> lock(vqailib::ReporterMutex());
    // Two threads can both arrive with a new object; the second finds the field filled and returns
    // the stored one. Its own is destroyed after the lock is released, because made is declared
    // before lock.
    if (!tallo_report_) {
        tallo_report_ = std::move(made);
    }
    return tallo_report_;
}

void VQCVReporter::setTalloReport(std::shared_ptr<NimboHostObject> object) {
    std::lock_guard<std::mutex> lock(vqailib::ReporterMutex());
    tallo_report_ = std::move(object);
}

void VQCVReporter::resetReporting() {
    std::lock_guard<std::mutex> lock(vqailib::ReporterMutex());
    report_class_.reset();
    tallo_report_.reset();
    reporting_off_.store(false);
}

void VQCVReporter::reportData(const std::string& event, const nlohmann::json& params) {
    if (reporting_off_.load()) {
        return;
    }
    const std::shared_ptr<const NimboHostClass> event_class = NimboClassRegistry::Lookup(kEventClassName);
    const NimboHostMethod* init = event_class ? event_class->InstanceMethod(kEventInitSelector) : nullptr;
    if (!init) {
        reporting_off_.store(true);
        return;
    }
    const std::shared_ptr<NimboHostObject> event_object = event_class->Create();
    if (!event_object) {
        return;  // a message to nothing does nothing
    }
    (*init)(*event_object, std::vector<std::any>{std::string(NIMBO_REPORT_APP_KEY), event, 0, true, params});

    const std::shared_ptr<const NimboHostClass> report_class = reportClass();
    // The method comes from the class even when setTalloReport has supplied the object, so without
    // a class the event is dropped and reporting goes off.
    const NimboHostMethod* report = report_class ? report_class->InstanceMethod(kReportEventSelector) : nullptr;
    if (!report) {
        reporting_off_.store(true);
        return;
    }
    const std::shared_ptr<NimboHostObject> reporter = talloReport();
    // A null object drops this event only; the off switch stays untouched.
    if (reporter) {
        (*report)(*reporter, std::vector<std::any>{event_object});
    }
}
