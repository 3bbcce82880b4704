/*
 * Accepts the benchmark and trace settings without storing them; no call affects a later one.
 */
#include "template/facade/nimbo_per_utils.h"

void NimboPerUtils::init() {}

void NimboPerUtils::SetBenchEnable(bool /*enable*/) {}

void NimboPerUtils::SetBenchEnable(bool /*enable*/, float /*threshold*/) {}

void NimboPerUtils::SetBenchConfig(const std::shared_ptr<NSObject>& /*config*/) {}

void NimboPerUtils::SetBenchConfig(const std::shared_ptr<NSObject>& /*config*/, float /*threshold*/) {}

void NimboPerUtils::SetPerfEnable(bool /*perfEnable*/, bool /*traceEnable*/) {}

bool NimboPerUtils::SavePerformanceReport() {
    // False tells the caller that no report was saved.
    return false;
}

std::shared_ptr<NSObject> NimboPerUtils::GetPerformanceReport() {
    // Callers must check for null before using the report.
    return nullptr;
}
