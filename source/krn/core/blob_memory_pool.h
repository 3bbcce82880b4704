#ifndef KRN_CORE_BLOB_MEMORY_POOL_H_
#define KRN_CORE_BLOB_MEMORY_POOL_H_

#include <cstdint>
#include <map>
#include <set>

#include "krn/core/blob_memory.h"
#include "krn/core/blob_memory_size_info.h"
#include "krn/core/common.h"
#include "krn/core/memory_assign_strategy.h"
#include "krn/core/status.h"

namespace krni {

class AbstractDevice;

// An entry of a free list; lists are singly linked stacks. The node does not
// own its memory.
struct BlobMemoryNode {
    BlobMemory* blob_memory = nullptr;
    BlobMemoryNode* next = nullptr;
};

// Lends blob memories to the blobs of a network in execution order, reusing
// refunded ones nearest in size, and assigns them storage afterwards. Every
// memory it creates stays until the pool is cleared.
class BlobMemoryPool {
public:
    explicit BlobMemoryPool(AbstractDevice* device);
    virtual ~BlobMemoryPool();

    BlobMemoryPool(const BlobMemoryPool&) = delete;
    BlobMemoryPool& operator=(const BlobMemoryPool&) = delete;

    // Deletes every memory (freeing what each allocated) and the free lists.
    virtual void ClearBlobMemoryPool();

    AbstractDevice* GetDevice();

    // A refunded memory nearest the request (grown to it), or with
    // use_new_memory, or when none fits, a new one. Owned by the pool.
    BlobMemory* BorrowBlobMemory(int use_count, BlobMemorySizeInfo& info, bool use_new_memory = false);
    // Back onto the front of the free list of the memory's data type.
    void RefundBlobMemory(BlobMemory* blob_memory);

    Status AssignAllBlobMemory(MemoryAssignStrategy& strategy);

    // Bytes of all memories of the pool, free or in use; summed in 64 bits so a
    // large network cannot wrap it.
    int64_t GetAllBlobMemorySize();

protected:
    virtual BlobMemory* CreateBlobMemory(int use_count, BlobMemorySizeInfo& info) = 0;
    virtual BlobMemoryNode* GetBlobMemoryNodeListHeader(DataType data_type) = 0;
    virtual void SetBlobMemoryNodeListHeader(DataType data_type, BlobMemoryNode* new_header) = 0;
    // How far a node's memory is from the request; smaller is nearer.
    virtual int64_t ResolveBlobMemoryNodeBytesDiff(BlobMemorySizeInfo& size_info, BlobMemoryNode* node) = 0;
    // Unlinks and returns the nearest node, or null.
    virtual BlobMemoryNode* ExtractNearestBlobMemoryNode(BlobMemorySizeInfo& size_info);

    // Unlinks node (preceded by prev, null at the head) from the list of data_type.
    void UnlinkNode(DataType data_type, BlobMemoryNode* prev, BlobMemoryNode* node);
    void ReleaseBlobMemoryNodeList(BlobMemoryNode* list_header);

private:
    void ReleaseBlobMemories();

    AbstractDevice* device_ = nullptr;
    int64_t all_blob_memory_size_ = 0;
    std::set<BlobMemory*> blob_memory_set_;
};

// Linear memories: one free list shared by all data types.
class Blob1DMemoryPool : public BlobMemoryPool {
public:
    explicit Blob1DMemoryPool(AbstractDevice* device);
    ~Blob1DMemoryPool() override;
    void ClearBlobMemoryPool() override;

protected:
    BlobMemory* CreateBlobMemory(int use_count, BlobMemorySizeInfo& info) override;
    BlobMemoryNode* GetBlobMemoryNodeListHeader(DataType data_type) override;
    void SetBlobMemoryNodeListHeader(DataType data_type, BlobMemoryNode* new_header) override;
    int64_t ResolveBlobMemoryNodeBytesDiff(BlobMemorySizeInfo& size_info, BlobMemoryNode* node) override;

private:
    BlobMemoryNode* blob_memory_list_header_ = nullptr;
};

// Image memories: one free list per data type; a free image is taken when it
// covers the request, else when widening it costs less than a new one.
class Blob2DMemoryPool : public BlobMemoryPool {
public:
    explicit Blob2DMemoryPool(AbstractDevice* device);
    ~Blob2DMemoryPool() override;
    void ClearBlobMemoryPool() override;

protected:
    BlobMemory* CreateBlobMemory(int use_count, BlobMemorySizeInfo& info) override;
    BlobMemoryNode* GetBlobMemoryNodeListHeader(DataType data_type) override;
    void SetBlobMemoryNodeListHeader(DataType data_type, BlobMemoryNode* new_header) override;
    int64_t ResolveBlobMemoryNodeBytesDiff(BlobMemorySizeInfo& size_info, BlobMemoryNode* node) override;
    BlobMemoryNode* ExtractNearestBlobMemoryNode(BlobMemorySizeInfo& size_info) override;

private:
    void ReleaseAllLists();

    std::map<DataType, BlobMemoryNode*> blob_memory_list_header_map_;
};

class BlobMemoryPoolFactory {
public:
    // Type 1 (or any type off image devices): linear; type 2 on 0x1000: image;
    // otherwise null. The caller owns the pool.
    static BlobMemoryPool* CreateBlobMemoryPool(AbstractDevice* device, int blob_memory_type = 1);
};

}  // namespace krni

#endif  // KRN_CORE_BLOB_MEMORY_POOL_H_
