#ifndef TEMPLATE_MODEL_ZUF_ENTITY_REGISTER_SDK_CHANGE_MONITOR_DELEGATE_H_
#define TEMPLATE_MODEL_ZUF_ENTITY_REGISTER_SDK_CHANGE_MONITOR_DELEGATE_H_

class ZUFComponent;

// Engine side of a template tree: learns which components of the tree the
// engine follows. Set on the root, it reaches every entity below. Methods do
// nothing unless overridden.
class ZUFEntityRegisterSDKChangeMonitorDelegate {
public:
    virtual ~ZUFEntityRegisterSDKChangeMonitorDelegate() = default;
    // `component` gained an SDK delegate, or came under this monitor with one.
    virtual void onZUFEntityRegisterSDKComponentChangeMonitor(ZUFComponent& component) {}
    // `component` loses its SDK delegate, or leaves this monitor with one.
    virtual void onZUFEntityUnregisterSDKComponentChangeMonitor(ZUFComponent& component) {}
};

#endif  // TEMPLATE_MODEL_ZUF_ENTITY_REGISTER_SDK_CHANGE_MONITOR_DELEGATE_H_
