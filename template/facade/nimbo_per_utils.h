#ifndef TEMPLATE_FACADE_NIMBO_PER_UTILS_H_
#define TEMPLATE_FACADE_NIMBO_PER_UTILS_H_

// Benchmark and performance-trace switches of the engine. Class methods only:
// there are no instances. Every method answers false or null or does nothing:
// the rendering engine behind this facade is absent from this library.

#include <memory>

#include "platform/foundation/ns_object.h"

class NimboPerUtils {
public:
    NimboPerUtils() = delete;

    // Prepares the class; nothing to prepare here. (A class object has no
    // value to answer in C++.)
    static void init();

    // Benchmarks, optionally with a threshold.
    static void SetBenchEnable(bool enable);
    static void SetBenchEnable(bool enable, float threshold);
    static void SetBenchConfig(const std::shared_ptr<NSObject>& config);
    static void SetBenchConfig(const std::shared_ptr<NSObject>& config, float threshold);

    // Performance traces and reports.
    static void SetPerfEnable(bool perfEnable, bool traceEnable);
    static bool SavePerformanceReport();
    static std::shared_ptr<NSObject> GetPerformanceReport();
};

#endif  // TEMPLATE_FACADE_NIMBO_PER_UTILS_H_
