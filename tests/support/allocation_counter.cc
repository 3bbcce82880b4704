#include "support/allocation_counter.h"

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define NIMBO_ALLOCATION_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NIMBO_ALLOCATION_HOOKS 1
#endif
#endif

#ifdef NIMBO_ALLOCATION_HOOKS
// The sanitizer runtime reports every heap allocation to installed hooks.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace nimbo_test {
namespace {

std::atomic<bool> g_counting{false};
std::atomic<int> g_allocations{0};

#ifdef NIMBO_ALLOCATION_HOOKS
void CountAllocation(const volatile void*, size_t) {
    if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
}
void IgnoreFree(const volatile void*) {}

// Hooks stay installed for the process; they count only while a counter lives.
bool InstallHooks() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreFree) != 0;
    return installed;
}
#else
bool InstallHooks() { return false; }
#endif

}  // namespace

bool AllocationCounter::Available() { return InstallHooks(); }

AllocationCounter::AllocationCounter() {
    InstallHooks();
    g_allocations = 0;
    g_counting = true;
}

AllocationCounter::~AllocationCounter() { g_counting = false; }

int AllocationCounter::count() const { return g_allocations.load(); }

}  // namespace nimbo_test
