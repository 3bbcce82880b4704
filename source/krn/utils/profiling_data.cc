/*
 * Merges profiling records by identity: Add goes through IsSameID, whose null check also covers
 * its own dereferences, and leaves start_time, end_time, flops and bytes of this record untouched.
 */
#include "krn/utils/profiling_data.h"

namespace krni {

ProfilingData::~ProfilingData() = default;

bool ProfilingData::IsSameID(ProfilingData* other) {
    return other && id_a == other->id_a && id_b == other->id_b;
}

void ProfilingData::Add(ProfilingData* other) {
    if (!IsSameID(other)) {
        return;
    }
    total += other->total;
    call_count += other->call_count;
    for (size_t i = 0; i < lists.size(); ++i) {
        if (lists[i].empty()) {
            lists[i] = other->lists[i];
        }
    }
    if (value <= 0) {
        value = other->value;
    }
}

}  // namespace krni
