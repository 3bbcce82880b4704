/*
 * Gives the blob memories of a pool their storage, either as consecutive ranges of one external
 * block or by having each memory allocate its own.
 */
#include "krn/core/memory_assign_strategy.h"

#include <cstdint>

#include "krn/core/blob_memory.h"
#include "krn/core/macro.h"

namespace krni {

MemoryUnifyAssignStrategy::MemoryUnifyAssignStrategy(void* data) : all_blob_memory_data_(data) {}

Status MemoryUnifyAssignStrategy::AssignAllBlobMemory(std::set<BlobMemory*>& blob_memories) {
    // 64-bit offsets: a 32-bit one wraps past 2 GiB and memories would overlap.
    uint64_t offset = 0;
    for (BlobMemory* memory : blob_memories) {
        BlobHandle handle;
        handle.base = all_blob_memory_data_;
        handle.bytes_offset = offset;
        memory->SetHandleFromExternal(handle);
        BlobMemorySizeInfo info = memory->GetBlobMemorySizeInfo();
        // Sizes of 100, 50 and 30 bytes give the offsets 0, 100 and 150; no padding is added
        // between memories.
        offset += static_cast<uint64_t>(GetBlobMemoryBytesSize(info));
    }
    return Status();
}

Status MemorySeperateAssignStrategy::AssignAllBlobMemory(std::set<BlobMemory*>& blob_memories) {
    for (BlobMemory* memory : blob_memories) {
        RETURN_ON_NEQ(memory->AllocateHandle(), KRN_OK);
    }
    return Status();
}

}  // namespace krni
