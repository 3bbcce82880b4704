/*
 * Drops the location, date and text it is given, so getCustomInnerValue() is empty whatever was
 * set before, and doCheckIn() answers 0 with or without a reset.
 */
#include "template/facade/nimbo_wm_element.h"

void NimboWMElement::setLocation(const std::shared_ptr<NSObject>& /*location*/) {}

void NimboWMElement::setDate(int64_t /*date*/) {}

void NimboWMElement::setText(const std::shared_ptr<NSObject>& /*text*/) {}

void NimboWMElement::resetCheckIn() {}

int32_t NimboWMElement::doCheckIn() {
    return 0;
}

std::string NimboWMElement::getCustomInnerValue() const {
    return std::string();
}

NimboWMElement::NimboWMElement(const std::string& /*materialId*/, const std::string& /*elementId*/,
                               const std::string& /*type*/) {}
