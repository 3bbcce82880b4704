#ifndef KRN_UTILS_PROFILING_DATA_H_
#define KRN_UTILS_PROFILING_DATA_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace krni {

// One layer's profiling record; records of one identity (id_a, id_b) merge
// with Add.
struct ProfilingData {
    virtual ~ProfilingData();

    // Both ids equal, byte for byte; false for null.
    bool IsSameID(ProfilingData* other);
    // For a record of the same identity: sums total and call_count, fills the
    // lists still empty here and a value not yet positive. Anything else is
    // ignored.
    void Add(ProfilingData* other);

    std::string id_a;
    std::string id_b;
    int64_t start_time = 0;
    int64_t end_time = 0;
    double total = 0.0;
    int64_t flops = 0;
    int64_t bytes = 0;
    // Descriptive lists (shapes, kernels, strides and the like).
    std::array<std::vector<int32_t>, 6> lists;
    int32_t value = 0;
    int32_t call_count = 0;
};

}  // namespace krni

#endif  // KRN_UTILS_PROFILING_DATA_H_
