/*
 * Keeps the one registry that maps a device type to the creator of its blob converters. Registrars
 * add creators, and CreateBlobConverterAcc picks one by the device type in the blob's descriptor.
 * Shared builds the registry on first use, so the order in which registrars run does not matter.
 */
#include "krn/core/blob_converter_acc.h"

#include <mutex>

#include "krn/core/macro.h"

namespace krni {

std::shared_ptr<BlobConverterManager>& BlobConverterManager::Shared() {
    static std::once_flag once;
    static std::shared_ptr<BlobConverterManager> manager;
    std::call_once(once, [] { manager = std::make_shared<BlobConverterManager>(); });
    return manager;
}

int BlobConverterManager::RegisterBlobConverterAccCreater(DeviceType type,
                                                          std::shared_ptr<BlobConverterAccCreater> creater) {
    if (creaters_.count(type) > 0) {
        LOGE("Error: device_type(%d) cannot be registered twice\n", static_cast<int>(type));
        return 1;
    }
    if (!creater) {
        LOGE("Error: MatBlobConverterAccCreater is nil device_type(%d)\n", static_cast<int>(type));
        return 1;
    }
    creaters_[type] = creater;
    return 0;
}

std::shared_ptr<BlobConverterAcc> BlobConverterManager::CreateBlobConverterAcc(Blob* blob) {
    if (!blob) {
        return nullptr;
    }
    auto it = creaters_.find(blob->GetBlobDesc().device_type);
    if (it == creaters_.end()) {
        return nullptr;
    }
    // No null test is needed on the creator, because registration refuses an empty one.
    return it->second->CreateBlobConverterAcc(blob);
}

}  // namespace krni
