#ifndef KRN_DEVICE_CPU_CPU_CONTEXT_H_
#define KRN_DEVICE_CPU_CPU_CONTEXT_H_

#include <string>
#include <vector>

#include "krn/core/context.h"

namespace krni {

// Context of the CPU device: no command queue, nothing to wait for, and one
// thread whatever is asked.
class CpuContext : public Context {
public:
    ~CpuContext() override;

    Status LoadLibrary(std::vector<std::string> path) override;
    // Leaves the out-parameter untouched: the CPU has no queue.
    Status GetCommandQueue(void** command_queue) override;
    Status ShareCommandQueue(Context* context) override;
    Status OnInstanceForwardBegin() override;
    Status OnInstanceForwardEnd() override;
    Status Synchronize() override;
    // Records 1: every CPU acceleration runs on the calling thread.
    Status SetNumThreads(int num_threads) override;
    virtual int GetNumThreads();

private:
    int num_threads_ = 1;
};

}  // namespace krni

#endif  // KRN_DEVICE_CPU_CPU_CONTEXT_H_
