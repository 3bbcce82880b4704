#ifndef KRN_CORE_BLOB_MEMORY_H_
#define KRN_CORE_BLOB_MEMORY_H_

#include "krn/core/blob.h"
#include "krn/core/blob_memory_size_info.h"
#include "krn/core/status.h"

namespace krni {

class AbstractDevice;

// Blob storage that successive blobs of a network reuse. Its size
// info is the largest request it must serve; the pool grows it on reuse.
class BlobMemory {
public:
    BlobMemory(AbstractDevice* device, BlobMemorySizeInfo& size_info, int use_count);
    // Frees the storage when this memory allocated it.
    virtual ~BlobMemory();

    BlobMemory(const BlobMemory&) = delete;
    BlobMemory& operator=(const BlobMemory&) = delete;

    virtual void UpdateBlobMemorySizeInfo(BlobMemorySizeInfo info) = 0;
    BlobMemorySizeInfo GetBlobMemorySizeInfo();

    void SetUseCount(int use_count);
    int GetUseCount();
    // One consumer fewer; false (and no change) when none is left.
    bool DecrementUseCount();

    // Allocates storage of the size info through the device and owns it; on
    // failure the memory keeps what it had.
    Status AllocateHandle();
    // Storage that belongs to someone else (a block shared or given by the
    // caller); storage this memory allocated before is freed.
    void SetHandleFromExternal(BlobHandle handle);
    BlobHandle GetHandle();

protected:
    BlobMemorySizeInfo size_info_;

private:
    void ReleaseOwnStorage();

    AbstractDevice* device_ = nullptr;
    BlobHandle handle_;
    int use_count_ = 0;
    bool allocated_ = false;
};

// Linear memory: grows to the larger request in bytes.
class Blob1DMemory : public BlobMemory {
public:
    using BlobMemory::BlobMemory;
    void UpdateBlobMemorySizeInfo(BlobMemorySizeInfo info) override;
};

// Image memory: widens to the element-wise maximum of width and height.
class Blob2DMemory : public BlobMemory {
public:
    using BlobMemory::BlobMemory;
    void UpdateBlobMemorySizeInfo(BlobMemorySizeInfo info) override;
};

}  // namespace krni

#endif  // KRN_CORE_BLOB_MEMORY_H_
