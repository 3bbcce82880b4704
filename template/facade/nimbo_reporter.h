#ifndef TEMPLATE_FACADE_NIMBO_REPORTER_H_
#define TEMPLATE_FACADE_NIMBO_REPORTER_H_

// Reports events and usage of the engine. Holds the application's identity
// and a weak reference to its delegate; sends nothing here.
// Every method without a comment of its own answers the empty value of its
// result (null, false, 0, an empty string) or does nothing: the rendering
// engine behind this facade is absent from this library.

#include <memory>
#include <string>
#include <utility>

#include "platform/foundation/ns_object.h"
#include "template/facade/nimbo_reporter_delegate.h"

class NimboReporter : public NSObject {
public:
    const std::string& appID() const { return appID_; }
    void setAppID(std::string appID) { appID_ = std::move(appID); }
    const std::string& appEntry() const { return appEntry_; }
    void setAppEntry(std::string appEntry) { appEntry_ = std::move(appEntry); }
    bool obexReportEnable() const { return obexReportEnable_; }
    void setObexReportEnable(bool obexReportEnable) { obexReportEnable_ = obexReportEnable; }
    // Weak: null once the delegate is gone.
    std::shared_ptr<NimboReporterDelegate> reportDelegate() const { return reportDelegate_.lock(); }
    void setReportDelegate(const std::shared_ptr<NimboReporterDelegate>& reportDelegate) {
        reportDelegate_ = reportDelegate;
    }

    // Shared instance: null here, so callers must test it.
    static std::shared_ptr<NSObject> sharedInstance();

    // Events.
    bool reportExternalEvent(const std::shared_ptr<NSObject>& event, const std::shared_ptr<NSObject>& data);
    void launchFromApp(const std::shared_ptr<NSObject>& app, const std::shared_ptr<NSObject>& entry);
    std::string getShareEventKey() const;
    bool reportInternalEvent(const std::shared_ptr<NSObject>& event, const std::shared_ptr<NSObject>& data);
    void writeReport(const std::shared_ptr<NSObject>& report, const std::shared_ptr<NSObject>& infoDictionary);
    void report();
    float currentCPUUsage() const;
    float currentMemoryUsage() const;

private:
    std::string appID_;
    std::string appEntry_;
    bool obexReportEnable_ = false;
    std::weak_ptr<NimboReporterDelegate> reportDelegate_;
};

#endif  // TEMPLATE_FACADE_NIMBO_REPORTER_H_
