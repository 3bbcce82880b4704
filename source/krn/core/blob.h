#ifndef KRN_CORE_BLOB_H_
#define KRN_CORE_BLOB_H_

#include <cstdint>
#include <memory>
#include <string>

#include "krn/core/common.h"

namespace krni {

// Where a blob's data lives and how it is laid out.
struct BlobDesc {
    DeviceType device_type = DEVICE_NAIVE;
    DataType data_type = DATA_TYPE_FLOAT;
    DataFormat data_format = DATA_FORMAT_AUTO;
    DimsVector dims;
    std::string name;

    // "name: <name> data type: <n> shape: [ d0 d1 ... ]"; the argument does not change the text.
    std::string description(bool all_message = false) const;
};

// Memory of a blob: the data starts bytes_offset bytes after base. Blobs that
// share one block differ only in the offset. For a GPU device base is an
// object of that device, not host memory.
struct BlobHandle {
    void* base = nullptr;
    uint64_t bytes_offset = 0;
};

class BlobImpl;

// A named tensor. Blobs belong to their network's blob manager; a blob frees
// only memory it allocated itself.
class Blob {
public:
    // With alloc_memory the blob asks the descriptor's device for memory and
    // owns it; without a registered device it stays empty.
    explicit Blob(BlobDesc desc, bool alloc_memory = false);
    // Wraps the caller's memory without owning it.
    Blob(BlobDesc desc, BlobHandle handle);
    virtual ~Blob();

    Blob(const Blob&) = delete;
    Blob& operator=(const Blob&) = delete;

    // By reference: callers change dims, data type and format in place.
    BlobDesc& GetBlobDesc();
    // Replaces the descriptor only; the memory is not touched.
    void SetBlobDesc(BlobDesc desc);

    BlobHandle GetHandle();
    // Frees memory the blob allocated itself, then wraps the new handle.
    void SetHandle(BlobHandle handle);

    // Data-flag word: low 16 bits the change status, bit 16 allocate in forward.
    int GetFlag();
    void SetFlag(int flag);
    bool NeedAllocateInForward();
    // True for a change status above 0 (changes with the input shapes, or never).
    bool IsConstant();

private:
    std::unique_ptr<BlobImpl> impl_;
};

}  // namespace krni

#endif  // KRN_CORE_BLOB_H_
