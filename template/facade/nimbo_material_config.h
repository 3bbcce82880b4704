/*
 * Holds the requirements as plain values for other code to read. Nothing here compares a clip with
 * them, and no setter rejects a value or adjusts another field. A fresh object has zero counts,
 * sizes and duration, empty strings and a null filter list.
 */
#ifndef TEMPLATE_FACADE_NIMBO_MATERIAL_CONFIG_H_
#define TEMPLATE_FACADE_NIMBO_MATERIAL_CONFIG_H_

// Material requirements of a template: how many clips it takes and the
// least video length and image size it accepts.

#include <cstdint>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/coremedia/cm_time.h"
#include "platform/foundation/ns_object.h"

class NimboMaterialConfig : public NSObject {
public:
    const std::string& key() const { return key_; }
    void setKey(std::string key) { key_ = std::move(key); }
    int64_t type() const { return type_; }
    void setType(int64_t type) { type_ = type; }
    int32_t clipAssetCount() const { return clipAssetCount_; }
    void setClipAssetCount(int32_t clipAssetCount) { clipAssetCount_ = clipAssetCount; }
    CMTime minVideoDuration() const { return minVideoDuration_; }
    void setMinVideoDuration(CMTime minVideoDuration) { minVideoDuration_ = minVideoDuration; }
    int32_t minImageHeight() const { return minImageHeight_; }
    // Height and width are separate minimums; setting one leaves the other at its old value, so a
    // new size needs both calls.
    void setMinImageHeight(int32_t minImageHeight) { minImageHeight_ = minImageHeight; }
    int32_t minImageWidth() const { return minImageWidth_; }
    void setMinImageWidth(int32_t minImageWidth) { minImageWidth_ = minImageWidth; }
    // Null (nil) until set.
    const nlohmann::json& aiFilterList() const { return aiFilterList_; }
    // Takes any JSON value without checking its kind, so a reader must confirm that it is an array
    // before indexing it.
    void setAiFilterList(nlohmann::json aiFilterList) { aiFilterList_ = std::move(aiFilterList); }
    const std::string& desc() const { return desc_; }
    void setDesc(std::string desc) { desc_ = std::move(desc); }

private:
    std::string key_;
    int64_t type_ = 0;
    int32_t clipAssetCount_ = 0;
    // Begins as a zero time, so an unset minimum compares as no lower bound.
    CMTime minVideoDuration_ = kCMTimeZero;
    int32_t minImageHeight_ = 0;
    int32_t minImageWidth_ = 0;
    nlohmann::json aiFilterList_;
    std::string desc_;
};

#endif  // TEMPLATE_FACADE_NIMBO_MATERIAL_CONFIG_H_
