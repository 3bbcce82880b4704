#ifndef NIMBO_TESTS_SUPPORT_ALLOCATION_COUNTER_H_
#define NIMBO_TESTS_SUPPORT_ALLOCATION_COUNTER_H_

namespace nimbo_test {

// Counts the heap allocations made on any thread while an instance lives,
// through the sanitizer runtime's malloc hooks. Without that runtime nothing
// is counted and Available() is false: a test then skips. One instance at a
// time.
class AllocationCounter {
public:
    static bool Available();

    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    // Allocations since construction.
    int count() const;
};

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_SUPPORT_ALLOCATION_COUNTER_H_
