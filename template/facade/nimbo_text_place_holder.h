/*
 * Describes a text slot as plain values: a key, the current text with its colour and length limit,
 * the layer's size and two numbers that link it to other data. The setters neither check their
 * input nor adjust one another, so keeping the values consistent is up to the caller.
 */
#ifndef TEMPLATE_FACADE_NIMBO_TEXT_PLACE_HOLDER_H_
#define TEMPLATE_FACADE_NIMBO_TEXT_PLACE_HOLDER_H_

// A slot of a template that takes a text: black, and no replacement index
// (-1) until set.

#include <cstdint>
#include <string>
#include <utility>

#include "platform/foundation/ns_object.h"
#include "platform/uikit/ui_color.h"

class NimboTextPlaceHolder : public NSObject {
public:
    const std::string& key() const { return key_; }
    void setKey(std::string key) { key_ = std::move(key); }
    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }
    UIColor fillColor() const { return fillColor_; }
    void setFillColor(UIColor fillColor) { fillColor_ = fillColor; }
    int32_t maxLength() const { return maxLength_; }
    // Only records the limit. With maxLength 5, setText("abcdefgh") still keeps all 8 characters.
    void setMaxLength(int32_t maxLength) { maxLength_ = maxLength; }
    float layerWidth() const { return layerWidth_; }
    void setLayerWidth(float layerWidth) { layerWidth_ = layerWidth; }
    float layerHeight() const { return layerHeight_; }
    void setLayerHeight(float layerHeight) { layerHeight_ = layerHeight; }
    int32_t replaceIndex() const { return replaceIndex_; }
    void setReplaceIndex(int32_t replaceIndex) { replaceIndex_ = replaceIndex; }
    int32_t entityId() const { return entityId_; }
    void setEntityId(int32_t entityId) { entityId_ = entityId; }

private:
    std::string key_;
    std::string text_;
    UIColor fillColor_ = UIColor::blackColor();
    int32_t maxLength_ = 0;
    float layerWidth_ = 0.0f;
    float layerHeight_ = 0.0f;
    // Starts at -1 so that index 0 stays distinguishable from "not set".
    int32_t replaceIndex_ = -1;
    // Starts at 0, so here an unset id and an id of 0 look the same.
    int32_t entityId_ = 0;
};

#endif  // TEMPLATE_FACADE_NIMBO_TEXT_PLACE_HOLDER_H_
