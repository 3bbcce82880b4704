#ifndef KRN_DEVICE_ARM_ARM_CONTEXT_H_
#define KRN_DEVICE_ARM_ARM_CONTEXT_H_

#include <cstddef>
#include <vector>

#include "krn/device/cpu/cpu_context.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

// Context of the ARM device: the CPU context's hooks (no command queue, one
// thread), and the network's scratch memory: one buffer per workspace slot,
// shared by the accelerations that run one after another.
class ArmContext : public CpuContext {
public:
    ~ArmContext() override;

    // GetSharedWorkSpace(size, 0).
    void* GetSharedWorkSpace(size_t size);
    // At least `size` bytes of the slot, zeroed when (re)allocated; a slot
    // holding enough is returned with its contents. Growing a slot, or
    // creating it and the missing slots below it, allocates
    // round_up(size, 64) bytes and invalidates the slot's earlier pointer.
    // Null for size 0 on a new slot, for a negative slot, above INT_MAX bytes
    // or when the allocation fails; the slots are then as they were. Callers
    // asking for bytes turn null into 0x6000 "arm workspace allocation failed".
    void* GetSharedWorkSpace(size_t size, int slot);

private:
    std::vector<RawBuffer> work_spaces_;
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ARM_CONTEXT_H_
