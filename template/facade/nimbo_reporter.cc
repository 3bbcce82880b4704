/*
 * Answers each reporter call with a fixed result and reads none of the arguments, so no event,
 * report or usage figure goes anywhere from here. The identity, switch and delegate stored by the
 * header's inline setters are not consulted either, which makes the order of calls irrelevant.
 */
#include "template/facade/nimbo_reporter.h"

std::shared_ptr<NSObject> NimboReporter::sharedInstance() {
    return nullptr;
}

// False is the answer for a well-formed event too, so a caller cannot use it to tell a rejected
// event from an accepted one.
bool NimboReporter::reportExternalEvent(const std::shared_ptr<NSObject>& /*event*/,
                                        const std::shared_ptr<NSObject>& /*data*/) {
    return false;
}

void NimboReporter::launchFromApp(const std::shared_ptr<NSObject>& /*app*/,
                                  const std::shared_ptr<NSObject>& /*entry*/) {}

std::string NimboReporter::getShareEventKey() const {
    return std::string();
}

bool NimboReporter::reportInternalEvent(const std::shared_ptr<NSObject>& /*event*/,
                                        const std::shared_ptr<NSObject>& /*data*/) {
    return false;
}

void NimboReporter::writeReport(const std::shared_ptr<NSObject>& /*report*/,
                                const std::shared_ptr<NSObject>& /*infoDictionary*/) {}

void NimboReporter::report() {}

float NimboReporter::currentCPUUsage() const {
    return 0.0f;
}

float NimboReporter::currentMemoryUsage() const {
    return 0.0f;
}
