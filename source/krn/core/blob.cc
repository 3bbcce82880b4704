/*
 * Implements a blob as a descriptor, a handle and a flag word held in BlobImpl, and settles who
 * frees the memory. A blob made with alloc_memory gets its block from the device its descriptor
 * names; a handle passed in is only borrowed. SetHandle turns the first kind into the second.
 */
#include "krn/core/blob.h"

#include <utility>

#include "krn/core/abstract_device.h"
#include "krn/core/data_flag_utils.h"
#include "krn/utils/string_format.h"

namespace krni {

std::string BlobDesc::description(bool all_message) const {
    std::string text = "name: " + name + " data type: " + IntToString(data_type) + " shape: [ ";
    for (int dim : dims) {
        text += IntToString(dim) + " ";
    }
    return text + "]";
}

// The state behind a Blob; alloc_memory marks a base the blob allocated
// through its device and must free.
class BlobImpl {
public:
    BlobImpl(BlobDesc desc, BlobHandle handle, bool alloc_memory)
        : desc_(std::move(desc)), handle_(handle), alloc_memory_(alloc_memory) {}
    virtual ~BlobImpl() { FreeOwnMemory(); }

    // Clearing the base makes a second call do nothing, so a block is freed once. The device is
    // looked up through the current descriptor, so the device type must not change while the blob
    // owns memory.
    void FreeOwnMemory() {
        if (!alloc_memory_ || !handle_.base) {
            return;
        }
        AbstractDevice* device = GetDevice(desc_.device_type);
        if (device) {
            device->Free(handle_.base);
        }
        handle_.base = nullptr;
    }

    BlobDesc desc_;
    BlobHandle handle_;
    bool alloc_memory_ = false;
    int flag_ = 0;
};

Blob::Blob(BlobDesc desc, bool alloc_memory) : impl_(new BlobImpl(std::move(desc), BlobHandle(), alloc_memory)) {
    if (!alloc_memory) {
        return;
    }
    AbstractDevice* device = GetDevice(impl_->desc_.device_type);
    if (device) {
        BlobMemorySizeInfo size_info = device->Calculate(impl_->desc_);
        device->Allocate(&impl_->handle_.base, size_info);
    }
}

Blob::Blob(BlobDesc desc, BlobHandle handle) : impl_(new BlobImpl(std::move(desc), handle, false)) {}

// Defined here, where BlobImpl is complete, because unique_ptr needs the full type to delete it.
Blob::~Blob() = default;

BlobDesc& Blob::GetBlobDesc() {
    return impl_->desc_;
}

void Blob::SetBlobDesc(BlobDesc desc) {
    impl_->desc_ = std::move(desc);
}

BlobHandle Blob::GetHandle() {
    return impl_->handle_;
}

void Blob::SetHandle(BlobHandle handle) {
    impl_->FreeOwnMemory();
    impl_->handle_ = handle;
    impl_->alloc_memory_ = false;
}

int Blob::GetFlag() {
    return impl_->flag_;
}

void Blob::SetFlag(int flag) {
    impl_->flag_ = flag;
}

bool Blob::NeedAllocateInForward() {
    return DataFlagUtils::AllocateInForward(impl_->flag_) != 0;
}

bool Blob::IsConstant() {
    return DataFlagUtils::ChangeStatus(impl_->flag_) > 0;
}

}  // namespace krni
