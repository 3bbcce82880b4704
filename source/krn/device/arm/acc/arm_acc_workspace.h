#ifndef KRN_DEVICE_ARM_ACC_ARM_ACC_WORKSPACE_H_
#define KRN_DEVICE_ARM_ACC_ARM_ACC_WORKSPACE_H_

#include <cstddef>

#include "krn/core/status.h"
#include "krn/device/arm/arm_context.h"

namespace krni {

// At least `bytes` bytes (one at the least) of the context's workspace slot in
// *data, contents unspecified. Buffers alive at the same time take distinct
// slots and are all fetched before the first is used: growing a slot moves
// it. 0x6000 "arm workspace allocation failed" without a context or memory.
Status ArmAccWorkspace(ArmContext* context, size_t bytes, int slot, void** data);

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_ACC_WORKSPACE_H_
