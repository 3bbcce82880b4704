#ifndef PLATFORM_METAL_MTL_STANDIN_KERNEL_H_
#define PLATFORM_METAL_MTL_STANDIN_KERNEL_H_

// Compute kernels of the GPU stand-in: C++ functions registered by name. A
// command buffer runs each dispatch at commit, calling the kernel once per
// threadgroup, in order of the group's depth, height and width. The kernel
// loops over the group's threads itself (ForEachThread), so a threadgroup
// barrier is simply the end of one loop and the start of the next, and it
// skips the threads that fall outside the extents of its record: the grid is
// whole groups, so it usually covers more threads than the work has.
//
// Bindings are reached through checked views. A missing binding, a record
// shorter than its type, a misaligned offset or a failed Require marks the
// group failed and gives an empty view; the kernel returns, and the command
// buffer ends in status 5 with the first message as its error. Kernels never
// read or write outside a view.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/metal/mtl_types.h"

namespace mtl_standin {

struct ThreadPosition {
    NSUInteger x = 0;
    NSUInteger y = 0;
    NSUInteger z = 0;
};

// Elements of T from a binding's offset to the end of its memory.
template <typename T>
struct BufferView {
    T* data = nullptr;
    size_t size = 0;
};

// A bound texture: rows of width * 4 bytes.
struct TextureView {
    unsigned char* data = nullptr;
    NSUInteger width = 0;
    NSUInteger height = 0;
    MTLPixelFormat pixel_format = MTLPixelFormatInvalid;
};

class KernelGroup {
public:
    // One binding slot as the runner resolved it.
    struct Slot {
        unsigned char* data = nullptr;
        size_t bytes = 0;
        bool bound = false;
    };

    KernelGroup(const std::string& kernel, MTLSize groups, MTLSize group_size);

    const std::string& kernel() const { return kernel_; }
    // threadgroup_position_in_grid, threadgroups_per_grid, threads_per_threadgroup.
    ThreadPosition group_id() const { return group_id_; }
    MTLSize groups() const { return groups_; }
    MTLSize group_size() const { return group_size_; }

    // Calls body(grid_position, position_in_group) for every thread of the
    // group, width fastest.
    template <typename Body>
    void ForEachThread(Body&& body) const {
        for (NSUInteger z = 0; z < group_size_.depth; ++z) {
            for (NSUInteger y = 0; y < group_size_.height; ++y) {
                for (NSUInteger x = 0; x < group_size_.width; ++x) {
                    const ThreadPosition local{x, y, z};
                    const ThreadPosition grid{group_id_.x * group_size_.width + x,
                                              group_id_.y * group_size_.height + y,
                                              group_id_.z * group_size_.depth + z};
                    body(grid, local);
                }
            }
        }
    }

    // The buffer or inline bytes at the index as elements of T.
    template <typename T>
    BufferView<T> Buffer(NSUInteger index) {
        return View<T>(buffers_, index, "buffer");
    }
    // The binding at the index read as one record of T; null (and the group
    // failed) when it holds fewer than sizeof(T) bytes.
    template <typename T>
    const T* Record(NSUInteger index) {
        BufferView<const T> view = Buffer<const T>(index);
        if (!view.data) {
            return nullptr;
        }
        if (view.size < 1) {
            Fail("kernel %s: buffer index %lu holds %zu bytes, its record needs %zu", kernel_.c_str(), index,
                 buffers_[index].bytes, sizeof(T));
            return nullptr;
        }
        return view.data;
    }
    // This group's threadgroup memory at the index (zeroed for every group).
    template <typename T>
    BufferView<T> ThreadgroupMemory(NSUInteger index) {
        return View<T>(threadgroup_memory_, index, "threadgroup memory");
    }
    TextureView Texture(NSUInteger index);

    // True when the view holds at least `count` elements; otherwise the group
    // fails with a message naming `what`.
    template <typename T>
    bool Require(const BufferView<T>& view, size_t count, const char* what) {
        if (view.data && view.size >= count) {
            return true;
        }
        if (!failed_) {
            Fail("kernel %s: %s holds %zu elements, needs %zu", kernel_.c_str(), what, view.size, count);
        }
        return false;
    }

    // Marks the group (and so its command buffer) failed; the first message stays.
    void Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool failed() const { return failed_; }
    const std::string& failure() const { return failure_; }

    // Set up by the runner.
    void SetGroup(ThreadPosition group_id) { group_id_ = group_id; }
    std::vector<Slot>& buffer_slots() { return buffers_; }
    std::vector<Slot>& threadgroup_slots() { return threadgroup_memory_; }
    std::vector<TextureView>& texture_slots() { return textures_; }

private:
    template <typename T>
    BufferView<T> View(std::vector<Slot>& slots, NSUInteger index, const char* kind) {
        BufferView<T> view;
        unsigned char* data = SlotData(slots, index, alignof(T), kind);
        if (data) {
            view.data = reinterpret_cast<T*>(data);
            view.size = slots[index].bytes / sizeof(T);
        }
        return view;
    }
    unsigned char* SlotData(std::vector<Slot>& slots, NSUInteger index, size_t alignment, const char* kind);

    std::string kernel_;
    MTLSize groups_;
    MTLSize group_size_;
    ThreadPosition group_id_;
    std::vector<Slot> buffers_;
    std::vector<Slot> threadgroup_memory_;
    std::vector<TextureView> textures_;
    bool failed_ = false;
    std::string failure_;
};

using Kernel = void (*)(KernelGroup& group);

// Registers a kernel under its name at load time. A second kernel for one
// name is refused (false, logged): names are the library's contract.
bool RegisterKernel(const std::string& name, Kernel kernel);
// The kernel of the name, or null.
Kernel FindKernel(const std::string& name);
// Every registered name, sorted.
std::vector<std::string> RegisteredKernelNames();

}  // namespace mtl_standin

#define MTL_STANDIN_CONCAT_INNER(a, b) a##b
#define MTL_STANDIN_CONCAT(a, b) MTL_STANDIN_CONCAT_INNER(a, b)

// At file scope, once per kernel name; `kernel` may be a template instance:
//     MTL_STANDIN_KERNEL("relu", UnaryKernel<ReluOp>);
#define MTL_STANDIN_KERNEL(name, kernel)                                                       \
    static const bool MTL_STANDIN_CONCAT(g_mtl_standin_kernel_registered_, __COUNTER__) =      \
        ::mtl_standin::RegisterKernel(name, kernel)

#endif  // PLATFORM_METAL_MTL_STANDIN_KERNEL_H_
