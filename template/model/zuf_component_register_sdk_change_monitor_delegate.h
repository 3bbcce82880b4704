#ifndef TEMPLATE_MODEL_ZUF_COMPONENT_REGISTER_SDK_CHANGE_MONITOR_DELEGATE_H_
#define TEMPLATE_MODEL_ZUF_COMPONENT_REGISTER_SDK_CHANGE_MONITOR_DELEGATE_H_

class ZUFComponentBase;

// Learns which components the engine side follows. Methods do nothing unless
// overridden.
class ZUFComponentRegisterSDKChangeMonitorDelegate {
public:
    virtual ~ZUFComponentRegisterSDKChangeMonitorDelegate() = default;
    // `component` gained an SDK delegate (or this monitor was set while it had one).
    virtual void onZUFComponentRegisterSDKComponentChangeMonitor(ZUFComponentBase& component) {}
    // `component` loses its SDK delegate (or this monitor is being replaced).
    virtual void onZUFComponentUnregisterSDKComponentChangeMonitor(ZUFComponentBase& component) {}
};

#endif  // TEMPLATE_MODEL_ZUF_COMPONENT_REGISTER_SDK_CHANGE_MONITOR_DELEGATE_H_
