/*
 * Decides whether forward may run from a flag that is set once memory is bound and, in the
 * one-thread sharing mode, from a comparison with the thread that built the state.
 */
#include "krn/core/memory_mode_state.h"

namespace krni {

void MemoryModeState::SetMemoryAllocatedFlag() {
    memory_allocated_ = true;
}

ShareOneThreadMemoryModeState::ShareOneThreadMemoryModeState() : thread_id_(std::this_thread::get_id()) {}

Status ShareOneThreadMemoryModeState::GetStatus() {
    // Tested before the thread, so a call from another thread before any binding gets the not-set
    // status and not the thread one.
    if (!memory_allocated_) {
        return Status(KRNERR_SHARED_MEMORY_NOT_SET, "memory is not set");
    }
    if (thread_id_ != std::this_thread::get_id()) {
        return Status(KRNERR_SHARED_MEMORY_THREAD, "memory canbe shared only in the same thread");
    }
    return Status();
}

Status OthersMemoryModeState::GetStatus() {
    if (!memory_allocated_) {
        return Status(KRNERR_SHARED_MEMORY_NOT_SET, "memory is not set");
    }
    return Status();
}

MemoryModeState* MemoryModeStateFactory::CreateMemoryModeState(ShareMemoryMode mode) {
    if (mode == SHARE_MEMORY_MODE_SHARE_ONE_THREAD) {
        return new ShareOneThreadMemoryModeState();
    }
    return new OthersMemoryModeState();
}

}  // namespace krni
