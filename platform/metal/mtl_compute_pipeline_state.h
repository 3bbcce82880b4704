/*
 * Ties a kernel function to its name and two thread limits, none of which any method changes after
 * construction. MTLDevice copies the limits from the hook settings when it builds the pipeline, so
 * a later change to the settings reaches only pipelines built afterwards. The encoder takes the
 * dispatch's kernel name from here.
 */
#ifndef PLATFORM_METAL_MTL_COMPUTE_PIPELINE_STATE_H_
#define PLATFORM_METAL_MTL_COMPUTE_PIPELINE_STATE_H_

// Stand-in compute pipeline: one registered kernel with the limits in force
// when MTLDevice built it. Held by std::shared_ptr.

#include <memory>
#include <string>
#include <utility>

#include "platform/metal/mtl_standin_kernel.h"
#include "platform/metal/mtl_types.h"

class MTLDevice;

class MTLComputePipelineState {
public:
    // Stores its arguments unchecked; MTLDevice::newComputePipelineStateWithFunction has already
    // turned away a null kernel.
    MTLComputePipelineState(std::shared_ptr<MTLDevice> device, std::string function_name,
                            mtl_standin::Kernel kernel, NSUInteger thread_execution_width,
                            NSUInteger max_total_threads_per_threadgroup)
        : device_(std::move(device)),
          function_name_(std::move(function_name)),
          kernel_(kernel),
          thread_execution_width_(thread_execution_width),
          max_total_threads_per_threadgroup_(max_total_threads_per_threadgroup) {}

    std::shared_ptr<MTLDevice> device() const { return device_; }
    NSUInteger threadExecutionWidth() const { return thread_execution_width_; }
    NSUInteger maxTotalThreadsPerThreadgroup() const { return max_total_threads_per_threadgroup_; }

    // The kernel's name and function (stand-in only).
    const std::string& functionName() const { return function_name_; }
    mtl_standin::Kernel kernel() const { return kernel_; }

private:
    // A shared reference, so the device lives at least as long as the pipeline.
    std::shared_ptr<MTLDevice> device_;
    std::string function_name_;
    mtl_standin::Kernel kernel_ = nullptr;
    NSUInteger thread_execution_width_ = 0;
    NSUInteger max_total_threads_per_threadgroup_ = 0;
};

#endif  // PLATFORM_METAL_MTL_COMPUTE_PIPELINE_STATE_H_
