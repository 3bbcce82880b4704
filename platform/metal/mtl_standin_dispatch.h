#ifndef PLATFORM_METAL_MTL_STANDIN_DISPATCH_H_
#define PLATFORM_METAL_MTL_STANDIN_DISPATCH_H_

// One encoded dispatch of the stand-in: what a compute encoder had set when
// dispatchThreadgroups was called. Command buffers run these at commit; the
// test recorder keeps copies.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/metal/mtl_types.h"

class MTLBuffer;
class MTLComputePipelineState;
class MTLTexture;

namespace mtl_standin {

// A buffer index holds either a buffer at an offset or inline bytes.
struct Binding {
    std::shared_ptr<MTLBuffer> buffer;
    NSUInteger offset = 0;
    // setBytes: a copy of the caller's bytes.
    std::vector<unsigned char> bytes;

    // The inline bytes, or the buffer's bytes from the offset to its end as
    // they are now (whatever its storage mode).
    std::vector<unsigned char> Data() const;
    // Data() as 32-bit words (records are words); a partial last word is dropped.
    std::vector<int32_t> Words() const;
};

struct Dispatch {
    // The function name of the pipeline set on the encoder ("" without one).
    std::string kernel;
    // The encoder's label.
    std::string label;
    std::shared_ptr<MTLComputePipelineState> pipeline;
    std::map<NSUInteger, Binding> buffers;
    std::map<NSUInteger, std::shared_ptr<MTLTexture>> textures;
    // Threadgroup memory lengths in bytes by index.
    std::map<NSUInteger, NSUInteger> threadgroup_memory;
    MTLSize groups;
    MTLSize group_size;
};

// Runs the dispatch: its kernel once per threadgroup. False with the reason
// when the dispatch cannot run (no pipeline, a zero count, a group above the
// pipeline's maximum, too much threadgroup memory) or a group failed.
bool RunDispatch(const Dispatch& dispatch, std::string* error);

}  // namespace mtl_standin

#endif  // PLATFORM_METAL_MTL_STANDIN_DISPATCH_H_
