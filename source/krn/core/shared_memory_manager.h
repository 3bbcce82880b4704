#ifndef KRN_CORE_SHARED_MEMORY_MANAGER_H_
#define KRN_CORE_SHARED_MEMORY_MANAGER_H_

#include <map>
#include <thread>
#include <vector>

#include "krn/core/common.h"
#include "krn/core/status.h"

namespace krni {

class AbstractDevice;

// Key of a shared block: instances share only within one thread, device type
// and device id.
struct SharedMemoryId {
    std::thread::id thread_id;
    int device_type = 0;
    int device_id = 0;

    bool operator<(const SharedMemoryId& other) const;
};

struct SharedForwardMemory {
    int shared_memory_size = 0;
    void* shared_memory_data = nullptr;
    int shared_memory_ref_count = 0;
};

// Told when the block of its key is replaced by a larger one. Never deleted
// through this interface.
class ISharedMemoryChangeListener {
public:
    virtual void OnSharedForwardMemoryChanged(void* memory) = 0;

protected:
    ~ISharedMemoryChangeListener() = default;
};

// Owns the forward memory blocks that instances of share-memory mode 1 share.
// Both maps are guarded by one process-wide mutex; listeners are notified while
// it is held and must not call back into the manager.
class SharedMemoryManager {
public:
    // The block of the key, grown to forward_memory_size when smaller (earlier
    // holders are told of the new block), and one holder more. On allocation
    // failure status carries the device's failure, nothing shared changes and an
    // all-zero record is returned; status is left alone when nothing is allocated.
    static SharedForwardMemory GetSharedMemory(int forward_memory_size, std::thread::id thread_id,
                                               AbstractDevice* device, int device_id,
                                               ISharedMemoryChangeListener* listener, Status& status);

    // One holder fewer; the last frees the block. thread_id is that of the
    // GetSharedMemory call. A key without a record is ignored.
    static void ReleaseSharedMemory(std::thread::id thread_id, AbstractDevice* device, int device_id,
                                    ISharedMemoryChangeListener* listener);

    static std::map<SharedMemoryId, SharedForwardMemory> s_shared_forward_memory;
    static std::map<SharedMemoryId, std::vector<ISharedMemoryChangeListener*>> s_shared_memory_instances;
};

}  // namespace krni

#endif  // KRN_CORE_SHARED_MEMORY_MANAGER_H_
