/*
 * Answers the context hooks of a device that works synchronously. Most of them just report
 * success; the forward-begin hook still runs the base class's own, and the thread count stays 1
 * whatever SetNumThreads receives.
 */
#include "krn/device/cpu/cpu_context.h"

namespace krni {

CpuContext::~CpuContext() = default;

Status CpuContext::LoadLibrary(std::vector<std::string> path) {
    return Status();
}

Status CpuContext::GetCommandQueue(void** command_queue) {
    return Status();
}

Status CpuContext::ShareCommandQueue(Context* context) {
    return Status();
}

Status CpuContext::OnInstanceForwardBegin() {
    Context::OnInstanceForwardBegin();
    return Status();
}

Status CpuContext::OnInstanceForwardEnd() {
    return Status();
}

Status CpuContext::Synchronize() {
    return Status();
}

Status CpuContext::SetNumThreads(int num_threads) {
    num_threads_ = 1;
    return Status();
}

int CpuContext::GetNumThreads() {
    return num_threads_;
}

}  // namespace krni
