#ifndef KRN_DEVICE_METAL_METAL_CONTEXT_H_
#define KRN_DEVICE_METAL_METAL_CONTEXT_H_

#include <memory>
#include <string>
#include <vector>

#include "krn/core/context.h"

class KRNMMetalContextImpl;

namespace krni {

// Context of the Metal device: holds the context object (KRNMMetalContextImpl)
// that accelerations and converters encode through, shared with other
// contexts after ShareCommandQueue. A forward pass is bracketed by the two
// forward hooks; Synchronize waits for the last committed command buffer.
class MetalContext : public Context {
public:
    // A new context object whose back pointer names this context.
    MetalContext();
    // Clears the object's back pointer when it names this context.
    ~MetalContext() override;

    // Loads the first path's library (further paths are ignored). 0x9001
    // "library path is empty" for an empty list; "library load failed" for a
    // file that cannot be read, the previous library kept.
    Status LoadLibrary(std::vector<std::string> path) override;
    // Stores the object's KRNMetalCommandQueueImpl (a non-owning pointer;
    // null pointer argument: nothing stored). OK.
    Status GetCommandQueue(void** command_queue) override;
    // Takes the other Metal context's object (device, library, queue, buffer,
    // counts, depth, pipelines, waiting list). 0x9001 "inpute context is not
    // metal context" for null or another device's context.
    Status ShareCommandQueue(Context* context) override;
    Status OnInstanceForwardBegin() override;
    // Commits whatever the pass left.
    Status OnInstanceForwardEnd() override;
    // Waits for the last committed buffer: 0x5000 "metal command buffer
    // failed" when the GPU work failed (the reason is logged).
    Status Synchronize() override;
    // Depth 0 or below means 32.
    Status SetCommandBufferCommitDepth(int depth) override;
    Status GetCommandBufferCommitDepth(int* depth) override;

    std::shared_ptr<KRNMMetalContextImpl> getMetalContextImpl();

private:
    std::shared_ptr<KRNMMetalContextImpl> context_object_;
};

}  // namespace krni

#endif  // KRN_DEVICE_METAL_METAL_CONTEXT_H_
