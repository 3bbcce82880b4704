#ifndef TEMPLATE_FACADE_NIMBO_AI_DATA_UTILITY_H_
#define TEMPLATE_FACADE_NIMBO_AI_DATA_UTILITY_H_

// Conversions of raw back-end results into AI payloads.

#include <memory>
#include <string>

#include "platform/foundation/ns_object.h"

class NimboAIBaseData;

class NimboAIDataUtility : public NSObject {
public:
    // The payload of the raw back-end record for `key`. No AI back end is
    // attached to this library: null, and the record is not read.
    static std::shared_ptr<NimboAIBaseData> convertNimboObjectToSpecifiedAIBaseData(const void* rawInfo,
                                                                                    const std::string& key);
};

#endif  // TEMPLATE_FACADE_NIMBO_AI_DATA_UTILITY_H_
