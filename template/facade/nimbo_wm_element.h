#ifndef TEMPLATE_FACADE_NIMBO_WM_ELEMENT_H_
#define TEMPLATE_FACADE_NIMBO_WM_ELEMENT_H_

// An element of a watermark: its material, element id and type, and the
// location, date and text it shows.
// Every method without a comment of its own answers the empty value of its
// result (null, false, 0, an empty string) or does nothing: the rendering
// engine behind this facade is absent from this library.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/foundation/ns_object.h"

class NimboWMElement : public NSObject {
public:
    NimboWMElement() = default;
    // Only makes a plain element: the arguments are not stored, so
    // materialId(), elementId() and type() stay empty.
    NimboWMElement(const std::string& materialId, const std::string& elementId, const std::string& type);

    const std::string& materialId() const { return materialId_; }
    void setMaterialId(std::string materialId) { materialId_ = std::move(materialId); }
    const std::string& elementId() const { return elementId_; }
    void setElementId(std::string elementId) { elementId_ = std::move(elementId); }
    const std::string& type() const { return type_; }
    void setType(std::string type) { type_ = std::move(type); }

    // Content and check-in.
    void setLocation(const std::shared_ptr<NSObject>& location);
    void setDate(int64_t date);
    void setText(const std::shared_ptr<NSObject>& text);
    void resetCheckIn();
    int32_t doCheckIn();
    std::string getCustomInnerValue() const;

private:
    std::string materialId_;
    std::string elementId_;
    std::string type_;
};

#endif  // TEMPLATE_FACADE_NIMBO_WM_ELEMENT_H_
