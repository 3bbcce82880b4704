/*
 * Makes a new feature on each call, even for a null record, and converts back to null.
 */
#include "template/facade/nimbo_ai_base_feature.h"

std::shared_ptr<NimboAIBaseFeature> NimboAIBaseFeature::initWithRawInfo(const void* /*rawInfo*/) {
    return std::make_shared<NimboAIBaseFeature>();
}

const void* NimboAIBaseFeature::convertToRawInfo() const {
    return nullptr;
}
