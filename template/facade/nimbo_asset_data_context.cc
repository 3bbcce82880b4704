/*
 * Turns down every factory call and edit with null or false, and changes no field of the context.
 * Callers learn of the refusal only from the return value, as no error is reported.
 */
#include "template/facade/nimbo_asset_data_context.h"

std::shared_ptr<NSObject> NimboAssetDataContext::Make(const std::shared_ptr<NSObject>& /*asset*/) {
    return nullptr;
}

// The requested data type is not recorded anywhere, since no context is created.
std::shared_ptr<NSObject> NimboAssetDataContext::Make(const std::shared_ptr<NSObject>& /*asset*/,
                                                      int64_t /*dataType*/) {
    return nullptr;
}

bool NimboAssetDataContext::componentSupportDynamicallyUpdate(const jsonmodel::ClassInfo& /*componentClass*/) {
    return false;
}

// rootEntity(), inputSources() and properties() read the same after the call as before it.
bool NimboAssetDataContext::addNimboAsset(const std::shared_ptr<NSObject>& /*asset*/) {
    return false;
}

bool NimboAssetDataContext::addNimboAsset(const std::shared_ptr<NSObject>& /*asset*/, int64_t /*mergeType*/) {
    return false;
}

// Null even after calls to addNimboAsset(), as those keep nothing to export.
std::shared_ptr<NSObject> NimboAssetDataContext::exportNimboAsset() const {
    return nullptr;
}

bool NimboAssetDataContext::updateInputSource(const std::shared_ptr<NSObject>& /*inputSource*/,
                                              const std::shared_ptr<NSObject>& /*key*/) {
    return false;
}

bool NimboAssetDataContext::updateProperty(const std::shared_ptr<NSObject>& /*property*/,
                                           const std::shared_ptr<NSObject>& /*key*/) {
    return false;
}
