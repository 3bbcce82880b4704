/*
 * Supplies the behaviour a device context inherits where it overrides nothing. The forward-begin
 * and reshape hooks and the thread count setter report success, so a device with nothing to do
 * there needs no code, while queue sharing and the commit depth pair log and return
 * KRNERR_INST_ERR. The settings accessors are not virtual: they store or return members, without
 * locking.
 */
#include "krn/core/context.h"

#include <utility>

#include "krn/core/macro.h"

namespace krni {

Context::~Context() = default;

Status Context::ShareCommandQueue(Context* context) {
    LOGE("Subclass of Context must implement this func SetCommandQueue\n");
    return Status(KRNERR_INST_ERR, "Subclass of Context must implement this func SetCommandQueue");
}

Status Context::OnInstanceForwardBegin() {
    return Status();
}

Status Context::OnInstanceReshapeBegin() {
    return Status();
}

Status Context::OnInstanceReshapeEnd() {
    return Status();
}

Status Context::SetNumThreads(int num_threads) {
    return Status();
}

Status Context::SetCommandBufferCommitDepth(int depth) {
    LOGE("Subclass of Context must implement this func SetCommandBufferCommitDepth\n");
    return Status(KRNERR_INST_ERR, "Subclass of Context must implement this func");
}

// Leaves *depth unwritten, so a caller has to check the status before reading it.
Status Context::GetCommandBufferCommitDepth(int* depth) {
    LOGE("Subclass of Context must implement this func GetCommandBufferCommitDepth\n");
    return Status(KRNERR_INST_ERR, "Subclass of Context must implement this func");
}

void Context::SetPrecision(Precision precision) {
    precision_ = precision;
}

Precision Context::GetPrecision() {
    return precision_;
}

void Context::SetEnableTuneKernel(bool enable_tune_kernel) {
    enable_tune_kernel_ = enable_tune_kernel;
}

bool Context::GetEnableTuneKernel() {
    return enable_tune_kernel_;
}

void Context::SetCachePath(std::string cache_path) {
    // The argument is already a copy, so moving it saves a second one.
    cache_path_ = std::move(cache_path);
}

std::string Context::GetCachePath() {
    return cache_path_;
}

void Context::SetCacheFilePath(std::string cache_file_path) {
    cache_file_path_ = std::move(cache_file_path);
}

std::string Context::GetCacheFilePath() {
    return cache_file_path_;
}

}  // namespace krni
