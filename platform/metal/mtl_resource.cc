/*
 * Lets plain pointers own references by mapping an object's address to a shared pointer and a
 * count. While an entry exists its shared pointer keeps the object alive, so the address cannot
 * pass to another object. One mutex guards every access to the table.
 */
#include "platform/metal/mtl_resource.h"

#include <mutex>
#include <unordered_map>
#include <utility>

namespace {

struct Bridged {
    std::shared_ptr<MTLResource> resource;
    // Counts the handle references alone, apart from the shared pointer's own use count.
    long count = 0;
};

// Handles may be taken and released from any thread, and by objects that die
// at exit in any order: the table is never destroyed.
std::mutex& TableMutex() {
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

std::unordered_map<const void*, Bridged>& Table() {
    static auto* table = new std::unordered_map<const void*, Bridged>;
    return *table;
}

}  // namespace

MTLResource::MTLResource(std::shared_ptr<MTLDevice> device, MTLResourceOptions options)
    : device_(std::move(device)), options_(options) {}

MTLResource::~MTLResource() = default;

namespace mtl_standin {

void* BridgingRetain(const std::shared_ptr<MTLResource>& resource) {
    if (!resource) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(TableMutex());
    // The first retain creates the entry with count 0; later ones find it and only raise the
    // count.
    Bridged& entry = Table()[resource.get()];
    entry.resource = resource;
    ++entry.count;
    return resource.get();
}

void BridgingRelease(void* handle) {
    // Declared outside the locked block so that it dies after the lock is released. A destructor
    // that came back to this table would otherwise deadlock on the mutex.
    std::shared_ptr<MTLResource> last;
    {
        std::lock_guard<std::mutex> lock(TableMutex());
        auto it = Table().find(handle);
        if (it == Table().end()) {
            return;
        }
        if (--it->second.count > 0) {
            return;
        }
        // Destroyed outside the lock.
        last = std::move(it->second.resource);
        Table().erase(it);
    }
}

std::shared_ptr<MTLResource> BridgedResource(const void* handle) {
    std::lock_guard<std::mutex> lock(TableMutex());
    auto it = Table().find(handle);
    // The shared pointer is copied under the lock, so the caller's object survives a release on
    // another thread.
    return it == Table().end() ? nullptr : it->second.resource;
}

long BridgingRetainCount(const void* handle) {
    std::lock_guard<std::mutex> lock(TableMutex());
    auto it = Table().find(handle);
    return it == Table().end() ? 0 : it->second.count;
}

}  // namespace mtl_standin
