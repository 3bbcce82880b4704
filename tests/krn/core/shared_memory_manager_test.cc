/*
 * Checks that holders on one thread and device share a single forward block, and that the memory
 * mode states report readiness correctly. The manager tests acquire and release through static
 * calls, while a host device counts allocations and frees and listeners record the addresses they
 * are told of. The records sit in a static map that outlives a fixture, so each test releases what
 * it acquired, with the same thread, device and listener. The state tests set the allocated flag
 * and then ask for the status from the creating thread, from another thread, or from both.
 */
#include "krn/core/shared_memory_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "krn/core/memory_mode_state.h"
#include "support/host_test_device.h"

namespace {

using namespace krni;
using nimbo_test::HostTestDevice;

// Stands in for a holder of the block. An empty list means that the holder was not told of any
// replacement.
class RecordingListener : public ISharedMemoryChangeListener {
public:
    void OnSharedForwardMemoryChanged(void* memory) override { blocks.push_back(memory); }
    std::vector<void*> blocks;
};

class SharedMemoryManagerTest : public ::testing::Test {
protected:
    // Rebuilds the map key for a thread. The device type and the id 0 must agree with device_ and
    // with the 0 passed to the manager, or a lookup would miss the record.
    SharedMemoryId Key(std::thread::id thread) {
        SharedMemoryId id;
        id.thread_id = thread;
        id.device_type = DEVICE_ARM;
        id.device_id = 0;
        return id;
    }
    // Looks with count rather than operator[], because the latter would insert an empty record and
    // so create what is being asked about.
    bool HasRecord(std::thread::id thread) {
        return SharedMemoryManager::s_shared_forward_memory.count(Key(thread)) > 0;
    }

    // Not registered: the manager only uses the pointer it is given.
    HostTestDevice device_{DEVICE_ARM};
    std::thread::id thread_ = std::this_thread::get_id();
    RecordingListener first_, second_;
};

TEST_F(SharedMemoryManagerTest, LargerRequestReplacesTheBlockAndTellsEarlierHolders) {
    Status status;
    SharedForwardMemory a = SharedMemoryManager::GetSharedMemory(1000, thread_, &device_, 0, &first_, status);
    ASSERT_EQ(status, KRN_OK);
    EXPECT_EQ(a.shared_memory_size, 1000);
    EXPECT_EQ(device_.allocations, 1);

    // 4000 exceeds the 1000 held, so a second block is allocated and the first is freed. From here
    // the address in a is stale, which is why first_ has to hear of the new one.
    SharedForwardMemory b = SharedMemoryManager::GetSharedMemory(4000, thread_, &device_, 0, &second_, status);
    ASSERT_EQ(status, KRN_OK);
    EXPECT_EQ(device_.allocations, 2);
    EXPECT_EQ(device_.last_allocation_bytes, 4000);
    EXPECT_EQ(device_.frees, 1);
    EXPECT_EQ(b.shared_memory_size, 4000);
    EXPECT_EQ(b.shared_memory_ref_count, 2);
    // Only the earlier holder is notified. The caller that asked for the larger block learns the
    // address from the return value, so its own listener stays empty.
    EXPECT_EQ(first_.blocks, std::vector<void*>{b.shared_memory_data});
    EXPECT_TRUE(second_.blocks.empty());

    // The count falls from 2 to 1 here and the block must survive for second_. The release after
    // it brings the count to 0, which frees the block and erases the record.
    SharedMemoryManager::ReleaseSharedMemory(thread_, &device_, 0, &first_);
    EXPECT_EQ(device_.frees, 1);
    EXPECT_TRUE(HasRecord(thread_));
    SharedMemoryManager::ReleaseSharedMemory(thread_, &device_, 0, &second_);
    EXPECT_EQ(device_.frees, 2);
    EXPECT_FALSE(HasRecord(thread_));

    // Afresh after the last release; a release without a record does nothing.
    SharedMemoryManager::GetSharedMemory(8, thread_, &device_, 0, &first_, status);
    EXPECT_EQ(device_.allocations, 3);
    SharedMemoryManager::ReleaseSharedMemory(thread_, &device_, 0, &first_);
    SharedMemoryManager::ReleaseSharedMemory(thread_, &device_, 0, &first_);
    EXPECT_EQ(device_.frees, 3);
}

TEST_F(SharedMemoryManagerTest, SmallerLaterRequestOnlyCounts) {
    Status status;
    SharedMemoryManager::GetSharedMemory(4000, thread_, &device_, 0, &first_, status);
    // The result describes the shared block rather than the request: 1000 was asked for, but the
    // size reported is the 4000 already there.
    SharedForwardMemory b = SharedMemoryManager::GetSharedMemory(1000, thread_, &device_, 0, &second_, status);
    EXPECT_EQ(device_.allocations, 1);
    EXPECT_EQ(b.shared_memory_size, 4000);
    EXPECT_EQ(b.shared_memory_ref_count, 2);
    EXPECT_TRUE(first_.blocks.empty());
    SharedMemoryManager::ReleaseSharedMemory(thread_, &device_, 0, &first_);
    SharedMemoryManager::ReleaseSharedMemory(thread_, &device_, 0, &second_);
    EXPECT_EQ(device_.frees, 1);
}

TEST_F(SharedMemoryManagerTest, FailedAllocationChangesNothingShared) {
    Status status;
    SharedForwardMemory a = SharedMemoryManager::GetSharedMemory(100, thread_, &device_, 0, &first_, status);
    // Makes the next allocation fail, so growing from 100 to 400 cannot get its block.
    device_.fail_after = 0;
    SharedForwardMemory b = SharedMemoryManager::GetSharedMemory(400, thread_, &device_, 0, &second_, status);
    EXPECT_EQ(status, KRNERR_INST_ERR);
    EXPECT_EQ(b.shared_memory_data, nullptr);
    EXPECT_EQ(b.shared_memory_size, 0);
    EXPECT_TRUE(first_.blocks.empty());
    // The count stays at 1 because a failed request is not counted. Hence second_ has nothing to
    // release, and the one release below is enough to free the old block.
    EXPECT_EQ(SharedMemoryManager::s_shared_forward_memory[Key(thread_)].shared_memory_ref_count, 1);
    EXPECT_EQ(SharedMemoryManager::s_shared_forward_memory[Key(thread_)].shared_memory_data, a.shared_memory_data);
    SharedMemoryManager::ReleaseSharedMemory(thread_, &device_, 0, &first_);
    EXPECT_EQ(device_.frees, 1);
    EXPECT_FALSE(HasRecord(thread_));
}

TEST_F(SharedMemoryManagerTest, ThreadsGetBlocksOfTheirOwn) {
    Status status;
    SharedForwardMemory a = SharedMemoryManager::GetSharedMemory(64, thread_, &device_, 0, &first_, status);
    SharedForwardMemory b;
    // The second thread both acquires and releases, while the block of the first thread is still
    // held. The two addresses therefore cannot be equal through reuse of freed memory.
    std::thread other([&] {
        Status other_status;
        b = SharedMemoryManager::GetSharedMemory(64, std::this_thread::get_id(), &device_, 0, &second_, other_status);
        SharedMemoryManager::ReleaseSharedMemory(std::this_thread::get_id(), &device_, 0, &second_);
    });
    // The join has to come before the checks, since b and the device counters are written on the
    // other thread.
    other.join();
    EXPECT_EQ(device_.allocations, 2);
    EXPECT_NE(a.shared_memory_data, b.shared_memory_data);
    EXPECT_EQ(b.shared_memory_ref_count, 1);
    SharedMemoryManager::ReleaseSharedMemory(thread_, &device_, 0, &first_);
    EXPECT_EQ(device_.frees, 2);
}

TEST(MemoryModeStateTest, ShareOneThreadStateRefusesOtherThreads) {
    std::unique_ptr<MemoryModeState> state(
        MemoryModeStateFactory::CreateMemoryModeState(SHARE_MEMORY_MODE_SHARE_ONE_THREAD));
    ASSERT_NE(dynamic_cast<ShareOneThreadMemoryModeState*>(state.get()), nullptr);
    EXPECT_EQ(state->GetStatus().message(), "memory is not set");
    state->SetMemoryAllocatedFlag();
    EXPECT_EQ(state->GetStatus(), KRN_OK);
    Status other_status;
    // Asks from a thread other than the one that made the state and set the flag. Joining at once
    // makes other_status ready to read.
    std::thread([&] { other_status = state->GetStatus(); }).join();
    EXPECT_EQ(other_status, KRNERR_SHARED_MEMORY_THREAD);
    EXPECT_EQ(other_status.message(), "memory canbe shared only in the same thread");
}

TEST(MemoryModeStateTest, OtherModesReadyOnAnyThreadOnceSet) {
    // Each of these values must lead the factory to the same fallback state, which has no tie to a
    // thread.
    for (int mode : {0, 2, 7}) {
        std::unique_ptr<MemoryModeState> state(
            MemoryModeStateFactory::CreateMemoryModeState(static_cast<ShareMemoryMode>(mode)));
        ASSERT_NE(dynamic_cast<OthersMemoryModeState*>(state.get()), nullptr);
        EXPECT_EQ(state->GetStatus(), KRNERR_SHARED_MEMORY_NOT_SET);
        state->SetMemoryAllocatedFlag();
        Status other_status;
        std::thread([&] { other_status = state->GetStatus(); }).join();
        EXPECT_EQ(other_status, KRN_OK) << mode;
    }
}

}  // namespace
