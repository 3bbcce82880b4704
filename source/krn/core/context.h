#ifndef KRN_CORE_CONTEXT_H_
#define KRN_CORE_CONTEXT_H_

#include <string>
#include <vector>

#include "krn/core/common.h"
#include "krn/core/status.h"

namespace krni {

// Per-network device context: the command queue, the instance's forward and
// reshape hooks and four settings. Device contexts derive from it.
class Context {
public:
    virtual ~Context();

    virtual Status LoadLibrary(std::vector<std::string> path) = 0;
    virtual Status GetCommandQueue(void** command_queue) = 0;
    // Base: unsupported (0x6000).
    virtual Status ShareCommandQueue(Context* context);
    virtual Status OnInstanceForwardBegin();
    virtual Status OnInstanceForwardEnd() = 0;
    virtual Status OnInstanceReshapeBegin();
    virtual Status OnInstanceReshapeEnd();
    virtual Status Synchronize() = 0;
    // Base: succeeds and stores nothing.
    virtual Status SetNumThreads(int num_threads);
    // Base: unsupported (0x6000).
    virtual Status SetCommandBufferCommitDepth(int depth);
    virtual Status GetCommandBufferCommitDepth(int* depth);

    void SetPrecision(Precision precision);
    Precision GetPrecision();
    void SetEnableTuneKernel(bool enable_tune_kernel);
    bool GetEnableTuneKernel();
    void SetCachePath(std::string cache_path);
    std::string GetCachePath();
    void SetCacheFilePath(std::string cache_file_path);
    std::string GetCacheFilePath();

protected:
    Precision precision_ = PRECISION_AUTO;
    bool enable_tune_kernel_ = true;
    std::string cache_path_;
    std::string cache_file_path_;
};

}  // namespace krni

#endif  // KRN_CORE_CONTEXT_H_
