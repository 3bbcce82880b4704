/*
 * Runs a reshape that records a misfit with the planned memory instead of returning it, so the
 * device's memory request can be read at the new dims.
 */
#include "support/blob_memory_network.h"

#include "krn/core/abstract_device.h"
#include "krn/core/blob.h"
#include "krn/core/blob_manager.h"
#include "krn/core/macro.h"

namespace nimbo_test {

krni::Status BlobMemoryNetwork::Reshape(const krni::InputShapesMap& inputs) {
    RETURN_ON_NEQ(CheckInitialized(), krni::KRN_OK);
    bool shape_changed = false;
    RETURN_ON_NEQ(PrepareDoReshape(inputs, shape_changed), krni::KRN_OK);
    shape_fault_ = DoReshape();
    if (shape_fault_ != krni::KRN_OK) {
        return shape_fault_;
    }
    // The result is kept in shape_fault_ while the caller gets a default Status; only a layer's
    // own failure above is returned.
    shape_fault_ = blob_manager_->BlobsFitPlannedMemory();
    return krni::Status();
}

bool BlobMemoryNetwork::MemoryOf(const std::string& blob, krni::BlobMemorySizeInfo* info) {
    krni::Blob* found = blob_manager_ ? blob_manager_->GetBlob(blob) : nullptr;
    if (!found || !device_) {
        return false;
    }
    *info = device_->Calculate(found->GetBlobDesc());
    return true;
}

krni::NetworkType UseBlobMemoryNetwork() {
    // The function-local static registers the type once, however often this is called.
    static krni::NetworkImplFactoryRegister<BlobMemoryNetwork> registered(kBlobMemoryNetworkType);
    return kBlobMemoryNetworkType;
}

}  // namespace nimbo_test
