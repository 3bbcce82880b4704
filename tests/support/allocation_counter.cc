/*
 * Counts allocations with a process-wide flag and counter: while the flag is set, the malloc hook
 * adds one per call. All AllocationCounter objects share both, so overlapping measurements would
 * mix.
 */
#include "allocation_counter.h"

#include <atomic>
#include <cstddef>

#ifdef __SANITIZE_ADDRESS__
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace nimbo_test {

namespace {

// Atomic because the hook runs on whichever thread allocates.
std::atomic<bool> g_allocation_counting{false};
std::atomic<int> g_allocations{0};

#ifdef __SANITIZE_ADDRESS__
void CountMalloc(const volatile void*, size_t) {
    if (g_allocation_counting.load()) ++g_allocations;
}
void IgnoreFree(const volatile void*) {}

// The runtime keeps only a few hook pairs: installed once per process.
bool InstallAllocationHooks() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(CountMalloc, IgnoreFree) != 0;
    return installed;
}
#endif

}  // namespace

bool AllocationCounter::Available() {
#ifdef __SANITIZE_ADDRESS__
    return InstallAllocationHooks();
#else
    return false;
#endif
}

void AllocationCounter::Start() {
    // Called for its side effect of installing the hooks.
    Available();
    // Cleared before counting is switched on, so no new allocation is lost.
    g_allocations = 0;
    g_allocation_counting = true;
}

int AllocationCounter::Stop() {
    g_allocation_counting = false;
    return g_allocations.load();
}

}  // namespace nimbo_test
