#ifndef TEMPLATE_MODEL_ZUF_COMPONENT_SDK_CHANGE_DELEGATE_H_
#define TEMPLATE_MODEL_ZUF_COMPONENT_SDK_CHANGE_DELEGATE_H_

#include <memory>

class ZUFComponentBase;

// Engine side: receives updated component objects. Does nothing unless
// overridden.
class ZUFComponentSDKChangeDelegate {
public:
    virtual ~ZUFComponentSDKChangeDelegate() = default;
    // `component` carries the update; null when the update text did not parse.
    virtual void onZUFComponentSDKChange(const std::shared_ptr<ZUFComponentBase>& component) {}
};

#endif  // TEMPLATE_MODEL_ZUF_COMPONENT_SDK_CHANGE_DELEGATE_H_
