/*
 * Answers null for every record and key, so callers must test the payload before use.
 */
#include "template/facade/nimbo_ai_data_utility.h"

#include "template/facade/nimbo_ai_base_data.h"

std::shared_ptr<NimboAIBaseData> NimboAIDataUtility::convertNimboObjectToSpecifiedAIBaseData(
    const void* /*rawInfo*/, const std::string& /*key*/) {
    return nullptr;
}
