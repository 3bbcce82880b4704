/*
 * Pairs a string with its fill colour and hands both over unchecked; an empty text is accepted
 * like any other.
 */
#ifndef TEMPLATE_FACADE_NIMBO_TEXT_ASSET_H_
#define TEMPLATE_FACADE_NIMBO_TEXT_ASSET_H_

// A text to put into a slot; black until set.

#include <string>
#include <utility>

#include "platform/foundation/ns_object.h"
#include "platform/uikit/ui_color.h"

class NimboTextAsset : public NSObject {
public:
    // The reference points into this object, so copy the string if it must outlive the asset or a
    // later setText().
    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }
    UIColor fillColor() const { return fillColor_; }
    void setFillColor(UIColor fillColor) { fillColor_ = fillColor; }

private:
    std::string text_;
    UIColor fillColor_ = UIColor::blackColor();
};

#endif  // TEMPLATE_FACADE_NIMBO_TEXT_ASSET_H_
