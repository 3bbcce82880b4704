#ifndef KRN_CORE_MEMORY_MODE_STATE_H_
#define KRN_CORE_MEMORY_MODE_STATE_H_

#include <thread>

#include "krn/core/common.h"
#include "krn/core/status.h"

namespace krni {

// Tells a network before every forward whether its forward memory is ready
// for the calling thread.
class MemoryModeState {
public:
    virtual ~MemoryModeState() = default;
    virtual Status GetStatus() = 0;
    // Called whenever the blob manager binds memory to the blobs.
    void SetMemoryAllocatedFlag();

protected:
    bool memory_allocated_ = false;
};

// Share-memory mode 1: the block is shared per thread, so forward runs only on
// the thread that created the state.
class ShareOneThreadMemoryModeState : public MemoryModeState {
public:
    ShareOneThreadMemoryModeState();
    Status GetStatus() override;

private:
    std::thread::id thread_id_;
};

// Every other mode: ready once memory is bound, on any thread.
class OthersMemoryModeState : public MemoryModeState {
public:
    Status GetStatus() override;
};

class MemoryModeStateFactory {
public:
    // The caller owns the state.
    static MemoryModeState* CreateMemoryModeState(ShareMemoryMode mode);
};

}  // namespace krni

#endif  // KRN_CORE_MEMORY_MODE_STATE_H_
