/*
 * Carries a font's family and style as two independent strings, both empty at first and stored
 * without checking that they name an existing font.
 */
#ifndef TEMPLATE_FACADE_NIMBO_FONT_ASSET_H_
#define TEMPLATE_FACADE_NIMBO_FONT_ASSET_H_

// A font a template uses.

#include <string>
#include <utility>

#include "platform/foundation/ns_object.h"

class NimboFontAsset : public NSObject {
public:
    const std::string& fontFamily() const { return fontFamily_; }
    // Overwrites the string that an earlier fontFamily() reference still points to.
    void setFontFamily(std::string fontFamily) { fontFamily_ = std::move(fontFamily); }
    const std::string& fontStyle() const { return fontStyle_; }
    void setFontStyle(std::string fontStyle) { fontStyle_ = std::move(fontStyle); }

private:
    std::string fontFamily_;
    std::string fontStyle_;
};

#endif  // TEMPLATE_FACADE_NIMBO_FONT_ASSET_H_
