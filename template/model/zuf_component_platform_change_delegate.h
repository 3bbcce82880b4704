#ifndef TEMPLATE_MODEL_ZUF_COMPONENT_PLATFORM_CHANGE_DELEGATE_H_
#define TEMPLATE_MODEL_ZUF_COMPONENT_PLATFORM_CHANGE_DELEGATE_H_

#include <string>

#include "template/model/zuf_value.h"

class ZUFComponentBase;

// Editing side: hears every property assignment of a component. Methods do
// nothing unless overridden.
class ZUFComponentPlatformChangeDelegate {
public:
    virtual ~ZUFComponentPlatformChangeDelegate() = default;
    // After `component` stored `newValue` in the property `variableName`.
    virtual void onZUFComponentPlatformChange(ZUFComponentBase& component, const std::string& variableName,
                                              const ZUFValue& newValue) {}
};

#endif  // TEMPLATE_MODEL_ZUF_COMPONENT_PLATFORM_CHANGE_DELEGATE_H_
