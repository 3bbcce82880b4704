#ifndef KRN_CORE_MEMORY_ASSIGN_STRATEGY_H_
#define KRN_CORE_MEMORY_ASSIGN_STRATEGY_H_

#include <set>

#include "krn/core/status.h"

namespace krni {

class BlobMemory;

// Gives every memory of a pool its storage. Strategies are short-lived values
// of their caller and are never deleted through this interface.
class MemoryAssignStrategy {
public:
    virtual Status AssignAllBlobMemory(std::set<BlobMemory*>& blob_memories) = 0;

protected:
    ~MemoryAssignStrategy() = default;
};

// Consecutive offsets inside one block, from its base, in set order. The
// block must hold the pool's GetAllBlobMemorySize() bytes.
class MemoryUnifyAssignStrategy : public MemoryAssignStrategy {
public:
    explicit MemoryUnifyAssignStrategy(void* data);
    Status AssignAllBlobMemory(std::set<BlobMemory*>& blob_memories) override;

private:
    void* all_blob_memory_data_ = nullptr;
};

// One device allocation per memory; the first failure stops the walk.
class MemorySeperateAssignStrategy : public MemoryAssignStrategy {
public:
    Status AssignAllBlobMemory(std::set<BlobMemory*>& blob_memories) override;
};

}  // namespace krni

#endif  // KRN_CORE_MEMORY_ASSIGN_STRATEGY_H_
