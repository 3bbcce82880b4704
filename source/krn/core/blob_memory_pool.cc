/*
 * Lends blob memories to the blobs of a network so that a refunded memory can serve a later
 * request. A borrow searches a free list through the virtual list and distance methods of the
 * concrete pool, then grows the memory it found or creates one; a refund pushes the memory back.
 * The pool's set holds lent and free memories alike, while list nodes stand for free ones. Storage
 * comes last: sizes settle during borrowing, then the strategy runs over the whole set. The linear
 * pool ranks by byte difference, the image pool prefers images that cover the request.
 */
#include "krn/core/blob_memory_pool.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "krn/core/abstract_device.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

BlobMemoryPool::BlobMemoryPool(AbstractDevice* device) : device_(device) {}

// Virtual calls no longer reach a derived pool here, so the base frees just the memories; the
// derived destructor has already freed its list nodes.
BlobMemoryPool::~BlobMemoryPool() {
    ReleaseBlobMemories();
}

void BlobMemoryPool::ReleaseBlobMemories() {
    for (BlobMemory* memory : blob_memory_set_) {
        delete memory;
    }
    blob_memory_set_.clear();
    all_blob_memory_size_ = 0;
}

void BlobMemoryPool::ClearBlobMemoryPool() {
    ReleaseBlobMemories();
}

AbstractDevice* BlobMemoryPool::GetDevice() {
    return device_;
}

BlobMemory* BlobMemoryPool::BorrowBlobMemory(int use_count, BlobMemorySizeInfo& info, bool use_new_memory) {
    if (!use_new_memory) {
        BlobMemoryNode* node = ExtractNearestBlobMemoryNode(info);
        if (node) {
            BlobMemory* memory = node->blob_memory;
            memory->UpdateBlobMemorySizeInfo(info);
            memory->SetUseCount(use_count);
            // The node only marks the memory as free, so it goes once the memory is lent. The
            // memory itself stays in blob_memory_set_, which it entered at creation.
            delete node;
            return memory;
        }
    }
    BlobMemory* memory = CreateBlobMemory(use_count, info);
    blob_memory_set_.insert(memory);
    return memory;
}

// Files the memory under the data type it holds now, the same key a borrow searches by. Existing
// nodes are not looked for: refund once per borrow, or two nodes would lend one memory to two
// borrowers.
void BlobMemoryPool::RefundBlobMemory(BlobMemory* blob_memory) {
    const DataType data_type = blob_memory->GetBlobMemorySizeInfo().data_type;
    BlobMemoryNode* node = new BlobMemoryNode();
    node->blob_memory = blob_memory;
    node->next = GetBlobMemoryNodeListHeader(data_type);
    SetBlobMemoryNodeListHeader(data_type, node);
}

// Call it after the last borrow: a later one can grow a size info or add a memory that the
// strategy has not seen.
Status BlobMemoryPool::AssignAllBlobMemory(MemoryAssignStrategy& strategy) {
    return strategy.AssignAllBlobMemory(blob_memory_set_);
}

// Summed afresh on each call, because a borrow can grow a memory that was counted before.
int64_t BlobMemoryPool::GetAllBlobMemorySize() {
    int64_t total = 0;
    for (BlobMemory* memory : blob_memory_set_) {
        BlobMemorySizeInfo info = memory->GetBlobMemorySizeInfo();
        total += GetBlobMemoryBytesSize(info);
    }
    all_blob_memory_size_ = total;
    return all_blob_memory_size_;
}

namespace {

// The best node seen so far of a free-list walk. Only a strictly smaller
// difference replaces it, so among equals the node nearer the head (the most
// recently refunded) wins.
struct NearestNode {
    void Offer(BlobMemoryNode* candidate, BlobMemoryNode* candidate_prev, int64_t candidate_diff) {
        if (candidate_diff < diff) {
            node = candidate;
            prev = candidate_prev;
            diff = candidate_diff;
        }
    }

    BlobMemoryNode* node = nullptr;
    BlobMemoryNode* prev = nullptr;
    int64_t diff = std::numeric_limits<int64_t>::max();
};

}  // namespace

// The walk carries the predecessor, which a singly linked list needs for unlinking. This version
// takes the nearest node however far off it is: a lone free memory of 16 bytes is lent for a
// request of 4000 and grown.
BlobMemoryNode* BlobMemoryPool::ExtractNearestBlobMemoryNode(BlobMemorySizeInfo& size_info) {
    NearestNode nearest;
    BlobMemoryNode* prev = nullptr;
    for (BlobMemoryNode* node = GetBlobMemoryNodeListHeader(size_info.data_type); node; node = node->next) {
        nearest.Offer(node, prev, ResolveBlobMemoryNodeBytesDiff(size_info, node));
        prev = node;
    }
    if (nearest.node) {
        UnlinkNode(size_info.data_type, nearest.prev, nearest.node);
    }
    return nearest.node;
}

// prev must be the direct predecessor in the same list. Clearing next keeps the extracted node
// from pointing into a list it has left.
void BlobMemoryPool::UnlinkNode(DataType data_type, BlobMemoryNode* prev, BlobMemoryNode* node) {
    if (prev) {
        prev->next = node->next;
    } else {
        SetBlobMemoryNodeListHeader(data_type, node->next);
    }
    node->next = nullptr;
}

// Frees nodes without reading their blob_memory, so the memories may already be deleted when this
// runs.
void BlobMemoryPool::ReleaseBlobMemoryNodeList(BlobMemoryNode* list_header) {
    while (list_header) {
        BlobMemoryNode* next = list_header->next;
        delete list_header;
        list_header = next;
    }
}

// Linear pool.

Blob1DMemoryPool::Blob1DMemoryPool(AbstractDevice* device) : BlobMemoryPool(device) {}

Blob1DMemoryPool::~Blob1DMemoryPool() {
    ReleaseBlobMemoryNodeList(blob_memory_list_header_);
}

void Blob1DMemoryPool::ClearBlobMemoryPool() {
    BlobMemoryPool::ClearBlobMemoryPool();
    ReleaseBlobMemoryNodeList(blob_memory_list_header_);
    // Without the reset the next borrow would walk freed nodes.
    blob_memory_list_header_ = nullptr;
}

BlobMemory* Blob1DMemoryPool::CreateBlobMemory(int use_count, BlobMemorySizeInfo& info) {
    return new Blob1DMemory(GetDevice(), info, use_count);
}

BlobMemoryNode* Blob1DMemoryPool::GetBlobMemoryNodeListHeader(DataType data_type) {
    return blob_memory_list_header_;
}

void Blob1DMemoryPool::SetBlobMemoryNodeListHeader(DataType data_type, BlobMemoryNode* new_header) {
    blob_memory_list_header_ = new_header;
}

// Distance is in bytes because the one list mixes data types. For a request of 400 bytes, free
// memories of 256 and 480 bytes give 144 and 80, so the second is taken; a smaller memory can win
// as well and is then grown.
int64_t Blob1DMemoryPool::ResolveBlobMemoryNodeBytesDiff(BlobMemorySizeInfo& size_info, BlobMemoryNode* node) {
    BlobMemorySizeInfo node_info = node->blob_memory->GetBlobMemorySizeInfo();
    return std::llabs(GetBlobMemoryBytesSize(size_info) - GetBlobMemoryBytesSize(node_info));
}

// Image pool.

Blob2DMemoryPool::Blob2DMemoryPool(AbstractDevice* device) : BlobMemoryPool(device) {}

Blob2DMemoryPool::~Blob2DMemoryPool() {
    ReleaseAllLists();
}

void Blob2DMemoryPool::ClearBlobMemoryPool() {
    BlobMemoryPool::ClearBlobMemoryPool();
    ReleaseAllLists();
}

void Blob2DMemoryPool::ReleaseAllLists() {
    for (auto& entry : blob_memory_list_header_map_) {
        ReleaseBlobMemoryNodeList(entry.second);
    }
    blob_memory_list_header_map_.clear();
}

BlobMemory* Blob2DMemoryPool::CreateBlobMemory(int use_count, BlobMemorySizeInfo& info) {
    return new Blob2DMemory(GetDevice(), info, use_count);
}

BlobMemoryNode* Blob2DMemoryPool::GetBlobMemoryNodeListHeader(DataType data_type) {
    // A lookup with find adds no entry for a data type that has had no refund.
    auto it = blob_memory_list_header_map_.find(data_type);
    return it == blob_memory_list_header_map_.end() ? nullptr : it->second;
}

void Blob2DMemoryPool::SetBlobMemoryNodeListHeader(DataType data_type, BlobMemoryNode* new_header) {
    blob_memory_list_header_map_[data_type] = new_header;
}

namespace {

// The request's data type with the element-wise maximum of both image sizes.
BlobMemorySizeInfo MergedSizeInfo(const BlobMemorySizeInfo& request, const BlobMemorySizeInfo& node_info) {
    BlobMemorySizeInfo merged;
    merged.data_type = request.data_type;
    merged.dims = DimsVectorUtils::Max(request.dims, node_info.dims);
    return merged;
}

// The size test guards the indexing: a request without two dims, as Calculate2DCLImageMemorySize
// returns on error, is covered by no image.
bool Covers(const BlobMemorySizeInfo& node_info, const BlobMemorySizeInfo& request) {
    if (node_info.dims.size() < 2 || request.dims.size() < 2) {
        return false;
    }
    return node_info.dims[0] >= request.dims[0] && node_info.dims[1] >= request.dims[1];
}

}  // namespace

// With 4-byte elements a texel takes 16 bytes. For a request of 10x10, a free 20x10 image covers
// it and the result is the waste, 3200 - 1600 = 1600. A free 8x12 image must become 10x12, and the
// result is the growth, 1920 - 1536 = 384.
int64_t Blob2DMemoryPool::ResolveBlobMemoryNodeBytesDiff(BlobMemorySizeInfo& size_info, BlobMemoryNode* node) {
    BlobMemorySizeInfo node_info = node->blob_memory->GetBlobMemorySizeInfo();
    BlobMemorySizeInfo merged = MergedSizeInfo(size_info, node_info);
    const int64_t merged_bytes = GetBlobMemoryBytesSize(merged);
    // A covering node wastes space; any other one has to grow.
    if (Covers(node_info, size_info)) {
        return merged_bytes - GetBlobMemoryBytesSize(size_info);
    }
    return merged_bytes - GetBlobMemoryBytesSize(node_info);
}

// Waste and growth are ranked apart, and a covering image wins over a growing one: for a 10x10
// request 20x10 is taken before 8x12, although 1600 exceeds 384. A 1x100 image would have to
// become 10x100, growing by 14400 bytes against 1600 for a new memory, so it is passed over; with
// no other candidate the null result makes BorrowBlobMemory create one.
BlobMemoryNode* Blob2DMemoryPool::ExtractNearestBlobMemoryNode(BlobMemorySizeInfo& size_info) {
    const int64_t request_bytes = GetBlobMemoryBytesSize(size_info);
    NearestNode cover;
    NearestNode grow;
    BlobMemoryNode* prev = nullptr;
    for (BlobMemoryNode* node = GetBlobMemoryNodeListHeader(size_info.data_type); node; node = node->next) {
        const int64_t diff = ResolveBlobMemoryNodeBytesDiff(size_info, node);
        if (Covers(node->blob_memory->GetBlobMemorySizeInfo(), size_info)) {
            cover.Offer(node, prev, diff);
        } else if (diff < request_bytes) {
            // Growing must cost less than a new memory of the request's size.
            grow.Offer(node, prev, diff);
        }
        prev = node;
    }
    NearestNode& chosen = cover.node ? cover : grow;
    if (chosen.node) {
        UnlinkNode(size_info.data_type, chosen.prev, chosen.node);
    }
    return chosen.node;
}

BlobMemoryPool* BlobMemoryPoolFactory::CreateBlobMemoryPool(AbstractDevice* device, int blob_memory_type) {
    if (!device) {
        return nullptr;
    }
    const bool image_device = device->GetDeviceType() == DEVICE_OPENCL;
    // Tested before type 2, so a device other than OpenCL gets linear memory whatever type is
    // asked for.
    if (!image_device || blob_memory_type == 1) {
        return new Blob1DMemoryPool(device);
    }
    if (blob_memory_type == 2) {
        return new Blob2DMemoryPool(device);
    }
    return nullptr;
}

}  // namespace krni
