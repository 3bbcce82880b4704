#ifndef NIMBO_TESTS_SUPPORT_ALLOCATION_COUNTER_H_
#define NIMBO_TESTS_SUPPORT_ALLOCATION_COUNTER_H_

namespace nimbo_test {

// Counts heap allocations (any thread) between Start and Stop through the
// sanitizer runtime's malloc hooks, for tests that a steady-state forward
// allocates nothing. Without the address sanitizer there are no hooks:
// Available() is false and Stop() returns 0.
class AllocationCounter {
public:
    static bool Available();
    void Start();
    // Allocations since Start.
    int Stop();
};

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_ALLOCATION_COUNTER_H_
