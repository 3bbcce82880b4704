/*
 * Fetches a numbered scratch buffer from an ARM context and turns a missing context or a null
 * buffer into a logged error status.
 */
#include "krn/device/arm/acc/arm_acc_workspace.h"

#include "krn/core/macro.h"

namespace krni {

Status ArmAccWorkspace(ArmContext* context, size_t bytes, int slot, void** data) {
    *data = context ? context->GetSharedWorkSpace(bytes > 0 ? bytes : 1, slot) : nullptr;
    if (!*data) {
        LOGE("Error: arm workspace allocation failed (%zu bytes, slot %d)\n", bytes, slot);
        return Status(KRNERR_INST_ERR, "arm workspace allocation failed");
    }
    return Status();
}

}  // namespace krni
