/*
 * Holds the storage behind blobs, either allocated from the device or lent from outside, and frees
 * only what it allocated. The size request is settled through the update methods first, because
 * allocation reads it once and later growth does not resize the handle.
 */
#include "krn/core/blob_memory.h"

#include "krn/core/abstract_device.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

BlobMemory::BlobMemory(AbstractDevice* device, BlobMemorySizeInfo& size_info, int use_count)
    : size_info_(size_info), device_(device), use_count_(use_count) {}

BlobMemory::~BlobMemory() {
    ReleaseOwnStorage();
}

void BlobMemory::ReleaseOwnStorage() {
    // The flag means this object owns the base pointer, so external storage is skipped and a
    // repeated call frees nothing twice.
    if (allocated_) {
        allocated_ = false;
        device_->Free(handle_.base);
    }
}

BlobMemorySizeInfo BlobMemory::GetBlobMemorySizeInfo() {
    return size_info_;
}

void BlobMemory::SetUseCount(int use_count) {
    use_count_ = use_count;
}

int BlobMemory::GetUseCount() {
    return use_count_;
}

bool BlobMemory::DecrementUseCount() {
    // A count of 1 gives true and becomes 0; the next call gives false.
    if (use_count_ <= 0) {
        return false;
    }
    --use_count_;
    return true;
}

Status BlobMemory::AllocateHandle() {
    BlobHandle handle;
    Status status = device_->Allocate(&handle, size_info_);
    // On failure the earlier handle and its ownership stay intact.
    if (status != KRN_OK) {
        return status;
    }
    // A second assignment replaces storage this memory owns instead of leaking it.
    ReleaseOwnStorage();
    handle_ = handle;
    allocated_ = true;
    return Status();
}

void BlobMemory::SetHandleFromExternal(BlobHandle handle) {
    ReleaseOwnStorage();
    handle_ = handle;
}

BlobHandle BlobMemory::GetHandle() {
    return handle_;
}

void Blob1DMemory::UpdateBlobMemorySizeInfo(BlobMemorySizeInfo info) {
    // On equal byte sizes the earlier request stays.
    if (GetBlobMemoryBytesSize(info) > GetBlobMemoryBytesSize(size_info_)) {
        size_info_ = info;
    }
}

void Blob2DMemory::UpdateBlobMemorySizeInfo(BlobMemorySizeInfo info) {
    // The latest type replaces the earlier one, even when the dims do not grow.
    size_info_.data_type = info.data_type;
    size_info_.dims = DimsVectorUtils::Max(size_info_.dims, info.dims);
}

}  // namespace krni
