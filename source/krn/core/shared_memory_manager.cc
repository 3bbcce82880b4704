/*
 * Lets instances with the same thread, device type and device id use one forward memory block,
 * which grows to the largest size requested and does not shrink while held. GetSharedMemory finds
 * or enlarges the block and adds the listener as a holder; ReleaseSharedMemory undoes one such
 * call. Both lock the same mutex around two maps with the same key: the block with its count, and
 * the listeners to tell when the block moves. A successful get needs one release with the same
 * key.
 */
#include "krn/core/shared_memory_manager.h"

#include <algorithm>
#include <mutex>
#include <tuple>

#include "krn/core/abstract_device.h"

namespace krni {

std::map<SharedMemoryId, SharedForwardMemory> SharedMemoryManager::s_shared_forward_memory;
std::map<SharedMemoryId, std::vector<ISharedMemoryChangeListener*>> SharedMemoryManager::s_shared_memory_instances;

namespace {

std::mutex& SharedMemoryMutex() {
    static std::mutex mutex;
    return mutex;
}

SharedMemoryId MakeId(std::thread::id thread_id, AbstractDevice* device, int device_id) {
    SharedMemoryId id;
    id.thread_id = thread_id;
    id.device_type = device->GetDeviceType();
    id.device_id = device_id;
    return id;
}

}  // namespace

// A std::map treats two ids as the same key when neither is less, which here takes equality of all
// three fields.
bool SharedMemoryId::operator<(const SharedMemoryId& other) const {
    return std::tie(thread_id, device_type, device_id) < std::tie(other.thread_id, other.device_type, other.device_id);
}

SharedForwardMemory SharedMemoryManager::GetSharedMemory(int forward_memory_size, std::thread::id thread_id,
                                                         AbstractDevice* device, int device_id,
                                                         ISharedMemoryChangeListener* listener, Status& status) {
    std::lock_guard<std::mutex> lock(SharedMemoryMutex());
    const SharedMemoryId id = MakeId(thread_id, device, device_id);
    SharedForwardMemory& record = s_shared_forward_memory[id];
    std::vector<ISharedMemoryChangeListener*>& listeners = s_shared_memory_instances[id];

    // A block of 100 serves a request for 60 as it is; a request for 150 replaces it, and the old
    // contents are not copied.
    if (record.shared_memory_size < forward_memory_size) {
        BlobMemorySizeInfo size_info;
        size_info.data_type = DATA_TYPE_INT8;
        size_info.dims = {forward_memory_size};
        void* data = nullptr;
        // The new block is obtained before the old one is freed, so a failure leaves earlier
        // holders with their block.
        status = device->Allocate(&data, size_info);
        if (status != KRN_OK) {
            return SharedForwardMemory();
        }
        if (record.shared_memory_data) {
            device->Free(record.shared_memory_data);
        }
        // The new caller is not in this list yet; it gets the address from the returned record.
        for (ISharedMemoryChangeListener* holder : listeners) {
            holder->OnSharedForwardMemoryChanged(data);
        }
        record.shared_memory_data = data;
        record.shared_memory_size = forward_memory_size;
    }

    record.shared_memory_ref_count++;
    listeners.push_back(listener);
    return record;
}

void SharedMemoryManager::ReleaseSharedMemory(std::thread::id thread_id, AbstractDevice* device, int device_id,
                                              ISharedMemoryChangeListener* listener) {
    std::lock_guard<std::mutex> lock(SharedMemoryMutex());
    const SharedMemoryId id = MakeId(thread_id, device, device_id);

    auto listeners = s_shared_memory_instances.find(id);
    if (listeners != s_shared_memory_instances.end()) {
        auto it = std::find(listeners->second.begin(), listeners->second.end(), listener);
        if (it != listeners->second.end()) {
            listeners->second.erase(it);
        }
    }

    auto record = s_shared_forward_memory.find(id);
    if (record == s_shared_forward_memory.end()) {
        return;
    }
    if (--record->second.shared_memory_ref_count <= 0) {
        device->Free(record->second.shared_memory_data);
        s_shared_forward_memory.erase(record);
    }
}

}  // namespace krni
