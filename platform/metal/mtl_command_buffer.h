#ifndef PLATFORM_METAL_MTL_COMMAND_BUFFER_H_
#define PLATFORM_METAL_MTL_COMMAND_BUFFER_H_

// Stand-in command buffer: collects the dispatches of its compute encoders
// and runs them, in order and synchronously, when committed. Status goes
// 0 -> 1 (enqueue) -> 2 (commit) -> 4, or 5 with error() set when a dispatch
// cannot run, a kernel fails or an encoder was left open; nothing after the
// first failure runs. A failed dispatch's error names its encoder's label
// (MTLCommandBufferEncoderInfoErrorKey). The waits return at once. One
// thread at a time.

#include <memory>
#include <string>
#include <vector>

#include "platform/metal/mtl_standin_dispatch.h"
#include "platform/metal/mtl_types.h"

class MTLComputeCommandEncoder;
class MTLDevice;
class NSError;

class MTLCommandBuffer : public std::enable_shared_from_this<MTLCommandBuffer> {
public:
    explicit MTLCommandBuffer(std::shared_ptr<MTLDevice> device);
    ~MTLCommandBuffer();

    std::shared_ptr<MTLDevice> device() const { return device_; }
    const std::string& label() const { return label_; }
    void setLabel(const std::string& label) { label_ = label; }
    MTLCommandBufferStatus status() const { return status_; }
    // Null unless the status is 5.
    std::shared_ptr<NSError> error() const { return error_; }

    // 0 -> 1; later calls do nothing.
    void enqueue();
    // Runs the work. A second commit does nothing (the platform traps).
    void commit();
    void waitUntilScheduled() const {}
    void waitUntilCompleted() const {}

    // A new encoder; null once committed or while another encoder of this
    // buffer is open (not yet ended).
    std::shared_ptr<MTLComputeCommandEncoder> computeCommandEncoder();

    // From its encoders: a dispatch to run, the open encoder ending, and a
    // misuse that fails the commit (the first one is kept).
    void Encode(mtl_standin::Dispatch dispatch);
    void EncoderEnded();
    void EncodingFault(const std::string& message);

private:
    std::shared_ptr<MTLDevice> device_;
    std::string label_;
    MTLCommandBufferStatus status_ = MTLCommandBufferStatusNotEnqueued;
    std::shared_ptr<NSError> error_;
    std::vector<mtl_standin::Dispatch> dispatches_;
    bool encoder_open_ = false;
    std::string fault_;
};

#endif  // PLATFORM_METAL_MTL_COMMAND_BUFFER_H_
