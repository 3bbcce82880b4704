/*
 * Implements the engine facade without creating or holding anything. The factory yields no engine,
 * both asset setters yield null, and the boolean calls report false, so a host sees every request
 * as declined and no order of calls changes that.
 */
#include "template/facade/nimbo_engine.h"

// The three configurations are not read, so the result is null even when they are all valid.
std::shared_ptr<NSObject> NimboEngine::Make(const std::shared_ptr<NSObject>& /*videoOutputConfig*/,
                                            const std::shared_ptr<NSObject>& /*audioOutputConfig*/,
                                            const std::shared_ptr<NSObject>& /*rendererConfig*/) {
    return nullptr;
}

std::string NimboEngine::Version() {
    return std::string();
}

int32_t NimboEngine::ComponentLevel() {
    return 0;
}

bool NimboEngine::isDeviceAbilitySupported(const std::shared_ptr<NSObject>& /*ability*/) {
    return false;
}

// False whatever surface is passed; the surface is not retained.
bool NimboEngine::setSurface(const std::shared_ptr<NSObject>& /*surface*/) {
    return false;
}

std::shared_ptr<NSObject> NimboEngine::setAssetForMovie(const std::shared_ptr<NSObject>& /*asset*/) {
    return nullptr;
}

std::shared_ptr<NSObject> NimboEngine::setAssetForCamera(const std::shared_ptr<NSObject>& /*asset*/) {
    return nullptr;
}

void NimboEngine::setConfig(const std::shared_ptr<NSObject>& /*config*/) {}

std::shared_ptr<NSObject> NimboEngine::audioOutput() const {
    return nullptr;
}

std::shared_ptr<NSObject> NimboEngine::videoOutput() const {
    return nullptr;
}

std::shared_ptr<NSObject> NimboEngine::performanceData() const {
    return nullptr;
}

void NimboEngine::setDefaultBeautyVersion(const std::shared_ptr<NSObject>& /*version*/) {}

// Null rather than an empty collection, so test it before iterating.
std::shared_ptr<NSObject> NimboEngine::getNimboErrors() const {
    return nullptr;
}
