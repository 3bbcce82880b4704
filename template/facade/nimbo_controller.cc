/*
 * Implements the controller as a set of inert calls that keep no state between them. Setters and
 * editing calls leave their arguments unread, and queries return a fixed empty value whatever was
 * passed before, so no order of calls matters. A caller that sets an asset and then asks for its
 * data, placeholders or entities gets null, and must test each returned pointer before using it.
 */
#include "template/facade/nimbo_controller.h"

void NimboController::setImpl(const std::shared_ptr<NSObject>& /*impl*/) {}

// Null even after setImpl, which does not keep the pointer it is given.
std::shared_ptr<NSObject> NimboController::impl() const {
    return nullptr;
}

void NimboController::resetAsset() {}

std::shared_ptr<NSObject> NimboController::getAssetData() const {
    return nullptr;
}

void NimboController::setAssetData(const std::shared_ptr<NSObject>& /*assetData*/) {}

void NimboController::setMaterialClipAssets(const std::shared_ptr<NSObject>& /*material*/,
                                            const std::shared_ptr<NSObject>& /*clipAssets*/) {}

std::shared_ptr<NSObject> NimboController::getEditableItems() const {
    return nullptr;
}

// The braces value-initialize the rectangle, so a key that names nothing and one the caller
// believes valid both give the same zero rectangle.
CGRect NimboController::getBoundsByKey(const std::string& /*key*/) const {
    return CGRect{};
}

bool NimboController::hasAudio() const {
    return false;
}

std::shared_ptr<NSObject> NimboController::getSoundEffectIDs() const {
    return nullptr;
}

std::shared_ptr<NSObject> NimboController::getAudioPlaceHolders() const {
    return nullptr;
}

void NimboController::replaceAudioAsset(const std::shared_ptr<NSObject>& /*audioAsset*/,
                                        const std::shared_ptr<NSObject>& /*key*/) {}

std::shared_ptr<NSObject> NimboController::getTextPlaceHolders() const {
    return nullptr;
}

void NimboController::setTextAsset(const std::shared_ptr<NSObject>& /*textAsset*/,
                                   const std::shared_ptr<NSObject>& /*key*/) {}

std::shared_ptr<NSObject> NimboController::getEditableTextUnderPoint(CGPoint /*point*/) const {
    return nullptr;
}

void NimboController::updateComponent(int32_t /*componentId*/, const std::shared_ptr<NSObject>& /*componentJson*/) {}

void NimboController::addComponent(int32_t /*entityId*/, const std::shared_ptr<NSObject>& /*componentJson*/) {}

void NimboController::removeComponent(int32_t /*entityId*/, const std::shared_ptr<NSObject>& /*componentType*/) {}

// Null for every id, including one just passed to updateComponent, so a caller cannot read back an
// edit.
std::shared_ptr<NSObject> NimboController::fetchComponent(int32_t /*componentId*/) const {
    return nullptr;
}

void NimboController::addEntity(int32_t /*parentId*/, int32_t /*childIndex*/,
                                const std::shared_ptr<NSObject>& /*entityJson*/) {}

void NimboController::removeEntity(int32_t /*entityId*/) {}

// The callback is neither copied nor called here. Registering a monitor for a component afterwards
// therefore triggers no notification.
void NimboController::setComponentUpdateCallback(const NimboBlock& /*callback*/) {}

void NimboController::addComponentUpdateMonitor(int32_t /*componentId*/) {}

void NimboController::removeComponentUpdateMonitor(int32_t /*componentId*/) {}

void NimboController::updateResources(const std::shared_ptr<NSObject>& /*resources*/) {}

std::shared_ptr<NSObject> NimboController::getEntitiesUnderPoint(CGPoint /*point*/) const {
    return nullptr;
}

bool NimboController::hasSpecMakeUpType(int32_t /*makeupType*/) const {
    return false;
}
