/*
 * Answers each asset JSON request with null, whatever the asset.
 */
#include "template/facade/nimbo_asset_utils.h"

std::shared_ptr<NSObject> NimboAssetUtils::getAssetJsonString(const std::shared_ptr<NSObject>& /*asset*/) {
    return nullptr;
}
