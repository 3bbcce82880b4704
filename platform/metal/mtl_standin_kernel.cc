/*
 * Keeps a process-wide table of kernels by name and runs one encoded dispatch on the CPU with the
 * function its pipeline holds. RunDispatch checks the pipeline, the grid and the threadgroup size,
 * then ResolveBindings turns the dispatch's sparse index maps into dense slot tables inside a
 * KernelGroup, and the kernel is called with that same object for one threadgroup after another.
 * The group's accessors record the first failure in it, and RunDispatch looks for one after each
 * call and stops there. The registry is shared under a mutex, while a KernelGroup and its scratch
 * memory belong to a single run.
 */
#include "platform/metal/mtl_standin_kernel.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/metal/mtl_buffer.h"
#include "platform/metal/mtl_compute_pipeline_state.h"
#include "platform/metal/mtl_standin_dispatch.h"
#include "platform/metal/mtl_texture.h"

namespace mtl_standin {

namespace {

// The platform's argument tables: buffer and threadgroup memory indices 0-30,
// texture indices 0-127; at most 32 KiB of threadgroup memory per group.
constexpr NSUInteger kMaxBufferIndex = 30;
constexpr NSUInteger kMaxTextureIndex = 127;
constexpr NSUInteger kMaxThreadgroupMemory = 32768;

// The mutex guards the map: registering, finding and listing all hold it while they touch the
// entries.
struct Registry {
    std::mutex mutex;
    std::map<std::string, Kernel> kernels;
};

// Filled by static initialisers of other files, read until exit: made on
// first use and never destroyed.
Registry& Kernels() {
    static Registry* registry = new Registry;
    return *registry;
}

// Where a bound but empty binding (zero inline bytes) points: never read.
alignas(64) unsigned char g_empty_binding[64];

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 511 characters is cut off, since vsnprintf keeps the last byte for the terminator.
std::string Format(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

// The map is ordered, so its last key is the largest. An empty map also gives 0, the same answer
// as a map holding only index 0, so callers that size a table test empty() themselves.
template <typename Map>
NSUInteger LastIndex(const Map& map) {
    return map.empty() ? 0 : map.rbegin()->first;
}

bool ResolveBindings(const Dispatch& dispatch, KernelGroup& group, std::vector<std::vector<unsigned char>>& scratch,
                     std::string* error) {
    const char* name = dispatch.kernel.c_str();
    // Must come before the tables are sized, because their length follows the largest index: index
    // 30 makes 31 slots.
    if (LastIndex(dispatch.buffers) > kMaxBufferIndex || LastIndex(dispatch.threadgroup_memory) > kMaxBufferIndex ||
        LastIndex(dispatch.textures) > kMaxTextureIndex) {
        *error = Format("kernel %s: a binding index beyond the argument table", name);
        return false;
    }
    std::vector<KernelGroup::Slot>& buffers = group.buffer_slots();
    // Indices the dispatch skipped keep a default, unbound slot. With buffers at 0 and 3 the table
    // has four slots, and a kernel asking for 1 or 2 fails in SlotData.
    buffers.assign(dispatch.buffers.empty() ? 0 : LastIndex(dispatch.buffers) + 1, KernelGroup::Slot());
    for (const auto& entry : dispatch.buffers) {
        KernelGroup::Slot& slot = buffers[entry.first];
        const Binding& binding = entry.second;
        slot.bound = true;
        if (binding.buffer) {
            const NSUInteger length = binding.buffer->length();
            // An offset past the end is pulled back to the end, so the subtraction below cannot
            // wrap. For a 256-byte buffer and offset 300, the slot is bound with 0 bytes, and
            // Record then reports it as too short.
            const NSUInteger offset = binding.offset < length ? binding.offset : length;
            slot.data = BufferStorage(*binding.buffer) + offset;
            slot.bytes = length - offset;
        } else {
            // The dispatch is run once and owns its copy of the bytes.
            slot.data = const_cast<unsigned char*>(binding.bytes.data());
            slot.bytes = binding.bytes.size();
        }
    }
    std::vector<TextureView>& textures = group.texture_slots();
    textures.assign(dispatch.textures.empty() ? 0 : LastIndex(dispatch.textures) + 1, TextureView());
    for (const auto& entry : dispatch.textures) {
        TextureView& view = textures[entry.first];
        view.data = TextureStorage(*entry.second);
        view.width = entry.second->width();
        view.height = entry.second->height();
        view.pixel_format = entry.second->pixelFormat();
    }
    NSUInteger total = 0;
    for (const auto& entry : dispatch.threadgroup_memory) {
        // Each size is capped at one byte over the limit before it is added. One oversized entry
        // still pushes the total over 32768, yet the sum of at most 31 entries stays far too small
        // to wrap.
        total += entry.second > kMaxThreadgroupMemory ? kMaxThreadgroupMemory + 1 : entry.second;
    }
    if (total > kMaxThreadgroupMemory) {
        *error = Format("kernel %s: more than %lu bytes of threadgroup memory", name, kMaxThreadgroupMemory);
        return false;
    }
    std::vector<KernelGroup::Slot>& memory = group.threadgroup_slots();
    memory.assign(dispatch.threadgroup_memory.empty() ? 0 : LastIndex(dispatch.threadgroup_memory) + 1,
                  KernelGroup::Slot());
    // The outer vector gets its full size before any slot takes a pointer into it. The slots only
    // borrow this memory, so the caller has to keep scratch alive and unresized while kernels run.
    scratch.resize(memory.size());
    for (const auto& entry : dispatch.threadgroup_memory) {
        scratch[entry.first].assign(entry.second, 0);
        memory[entry.first].data = scratch[entry.first].data();
        memory[entry.first].bytes = entry.second;
        memory[entry.first].bound = true;
    }
    return true;
}

}  // namespace

KernelGroup::KernelGroup(const std::string& kernel, MTLSize groups, MTLSize group_size)
    : kernel_(kernel), groups_(groups), group_size_(group_size) {}

// Null means the group has failed, and nothing else. After a first failure each further request
// gives null at once, so a kernel may fetch several views and test them afterwards.
unsigned char* KernelGroup::SlotData(std::vector<Slot>& slots, NSUInteger index, size_t alignment, const char* kind) {
    if (failed_) {
        return nullptr;
    }
    if (index >= slots.size() || !slots[index].bound) {
        Fail("kernel %s: nothing bound at %s index %lu", kernel_.c_str(), kind, index);
        return nullptr;
    }
    // A bound slot can have null data, for instance from an empty vector. The placeholder keeps
    // that apart from a failure; its view has size 0.
    unsigned char* data = slots[index].data ? slots[index].data : g_empty_binding;
    // The address itself is tested, base plus offset: from a 4-byte aligned base, offset 6 fails
    // for a 4-byte type.
    if (reinterpret_cast<uintptr_t>(data) % alignment != 0) {
        Fail("kernel %s: %s index %lu is not aligned to %zu bytes", kernel_.c_str(), kind, index, alignment);
        return nullptr;
    }
    return data;
}

TextureView KernelGroup::Texture(NSUInteger index) {
    if (failed_) {
        return TextureView();
    }
    // Null data marks a gap in the table, as TextureView has no bound flag.
    if (index >= textures_.size() || !textures_[index].data) {
        Fail("kernel %s: nothing bound at texture index %lu", kernel_.c_str(), index);
        return TextureView();
    }
    return textures_[index];
}

void KernelGroup::Fail(const char* format, ...) {
    if (failed_) {
        return;
    }
    failed_ = true;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    failure_ = text;
}

bool RegisterKernel(const std::string& name, Kernel kernel) {
    Registry& registry = Kernels();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // A null function is turned away before emplace, so it cannot claim the name. For a name
    // already present, emplace leaves the old entry as it is.
    if (!kernel || !registry.kernels.emplace(name, kernel).second) {
        std::fprintf(stderr, "GPU stand-in: kernel %s registered twice or without a function; kept the first\n",
                     name.c_str());
        return false;
    }
    return true;
}

Kernel FindKernel(const std::string& name) {
    Registry& registry = Kernels();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.kernels.find(name);
    // The function pointer is copied out under the lock and stays usable afterwards, since entries
    // are not removed.
    return it == registry.kernels.end() ? nullptr : it->second;
}

std::vector<std::string> RegisteredKernelNames() {
    Registry& registry = Kernels();
    std::lock_guard<std::mutex> lock(registry.mutex);
    std::vector<std::string> names;
    names.reserve(registry.kernels.size());
    for (const auto& entry : registry.kernels) {
        names.push_back(entry.first);
    }
    return names;
}

// Each false return has put a message in *error. Groups run one after another on the calling
// thread, so what earlier groups wrote stays in the buffers when a later one fails.
bool RunDispatch(const Dispatch& dispatch, std::string* error) {
    const char* name = dispatch.kernel.c_str();
    if (!dispatch.pipeline || !dispatch.pipeline->kernel()) {
        *error = "dispatch without a compute pipeline state";
        return false;
    }
    const MTLSize& groups = dispatch.groups;
    const MTLSize& size = dispatch.group_size;
    // Besides rejecting an empty grid, this keeps zero out of the divisors below.
    if (!groups.width || !groups.height || !groups.depth || !size.width || !size.height || !size.depth) {
        *error = Format("kernel %s: dispatch of %lu x %lu x %lu threadgroups of %lu x %lu x %lu threads", name,
                        groups.width, groups.height, groups.depth, size.width, size.height, size.depth);
        return false;
    }
    const NSUInteger max_threads = dispatch.pipeline->maxTotalThreadsPerThreadgroup();
    // Each factor is checked before it multiplies, so the product never wraps.
    if (size.width > max_threads || size.height > max_threads / size.width ||
        size.depth > max_threads / (size.width * size.height)) {
        *error = Format("kernel %s: threadgroup of %lu x %lu x %lu threads above the pipeline maximum of %lu", name,
                        size.width, size.height, size.depth, max_threads);
        return false;
    }
    KernelGroup group(dispatch.kernel, groups, size);
    std::vector<std::vector<unsigned char>> threadgroup_memory;
    if (!ResolveBindings(dispatch, group, threadgroup_memory, error)) {
        return false;
    }
    const Kernel kernel = dispatch.pipeline->kernel();
    for (NSUInteger z = 0; z < groups.depth; ++z) {
        for (NSUInteger y = 0; y < groups.height; ++y) {
            for (NSUInteger x = 0; x < groups.width; ++x) {
                for (std::vector<unsigned char>& memory : threadgroup_memory) {
                    // Unbound indices leave empty vectors, whose data() may be null, and memset
                    // must not be given null even for zero bytes.
                    if (!memory.empty()) {
                        std::memset(memory.data(), 0, memory.size());
                    }
                }
                group.SetGroup(ThreadPosition{x, y, z});
                kernel(group);
                if (group.failed()) {
                    *error = group.failure();
                    return false;
                }
            }
        }
    }
    return true;
}

}  // namespace mtl_standin
