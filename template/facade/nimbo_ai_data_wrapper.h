#ifndef TEMPLATE_FACADE_NIMBO_AI_DATA_WRAPPER_H_
#define TEMPLATE_FACADE_NIMBO_AI_DATA_WRAPPER_H_

// A dictionary of AI data handed over as one object.

#include <utility>

#include <nlohmann/json.hpp>

#include "platform/foundation/ns_object.h"

class NimboAIDataWrapper : public NSObject {
public:
    // Null (nil) until set.
    const nlohmann::json& dataDictionary() const { return dataDictionary_; }
    void setDataDictionary(nlohmann::json dataDictionary) { dataDictionary_ = std::move(dataDictionary); }

private:
    nlohmann::json dataDictionary_;
};

#endif  // TEMPLATE_FACADE_NIMBO_AI_DATA_WRAPPER_H_
