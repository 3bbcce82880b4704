/*
 * Makes default records: dataType() is 0 and data() is null until the setters run.
 */
#include "template/facade/nimbo_ai_data.h"

#include "template/facade/nimbo_ai_base_data.h"

std::shared_ptr<NimboAIData> NimboAIData::initWithRawInfo(const void* /*rawInfo*/, const std::string& /*key*/) {
    return std::make_shared<NimboAIData>();
}

const void* NimboAIData::convertToRawInfo() const {
    return nullptr;
}
