/*
 * Makes a new default payload on each call, so isEmpty() holds until features are set.
 */
#include "template/facade/nimbo_ai_base_data.h"

std::shared_ptr<NimboAIBaseData> NimboAIBaseData::initWithRawInfo(const void* /*rawInfo*/) {
    return std::make_shared<NimboAIBaseData>();
}

const void* NimboAIBaseData::convertToRawInfo() const {
    return nullptr;
}
