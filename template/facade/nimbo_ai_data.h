#ifndef TEMPLATE_FACADE_NIMBO_AI_DATA_H_
#define TEMPLATE_FACADE_NIMBO_AI_DATA_H_

// A general AI data record: a key, a data type, the typed payload, key
// points, classifier results and a JSON text.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/foundation/ns_object.h"

class NimboAIBaseData;

class NimboAIData : public NSObject {
public:
    const std::string& key() const { return key_; }
    void setKey(std::string key) { key_ = std::move(key); }
    int64_t dataType() const { return dataType_; }
    void setDataType(int64_t dataType) { dataType_ = dataType; }
    const std::shared_ptr<NimboAIBaseData>& data() const { return data_; }
    void setData(std::shared_ptr<NimboAIBaseData> data) { data_ = std::move(data); }
    // Null (nil) until set.
    const nlohmann::json& keyPoints() const { return keyPoints_; }
    void setKeyPoints(nlohmann::json keyPoints) { keyPoints_ = std::move(keyPoints); }
    // Null (nil) until set.
    const nlohmann::json& classifier() const { return classifier_; }
    void setClassifier(nlohmann::json classifier) { classifier_ = std::move(classifier); }
    const std::string& jsonString() const { return jsonString_; }
    void setJsonString(std::string jsonString) { jsonString_ = std::move(jsonString); }

    // A plain record: neither the raw back-end record nor the key is kept, so
    // key() stays empty.
    static std::shared_ptr<NimboAIData> initWithRawInfo(const void* rawInfo, const std::string& key);
    // No AI back end is attached to this library: null.
    const void* convertToRawInfo() const;

private:
    std::string key_;
    int64_t dataType_ = 0;
    std::shared_ptr<NimboAIBaseData> data_;
    nlohmann::json keyPoints_;
    nlohmann::json classifier_;
    std::string jsonString_;
};

#endif  // TEMPLATE_FACADE_NIMBO_AI_DATA_H_
