#ifndef TEMPLATE_MODEL_ZUF_COMPONENT_BASE_H_
#define TEMPLATE_MODEL_ZUF_COMPONENT_BASE_H_

// Base of every template component: its type string (written as "type" and
// choosing the class when a document is read), the standard setter's report
// to the platform delegate, and the engine-side (SDK) hand-over.
//
// The three delegates are held weakly: a delegate that is gone reads as null
// and hears nothing. They are not properties: never in JSON, copies, archives
// or equality.

#include <memory>
#include <string>
#include <vector>

#include "template/model/zuf_component_platform_change_delegate.h"
#include "template/model/zuf_component_register_sdk_change_monitor_delegate.h"
#include "template/model/zuf_component_sdk_change_delegate.h"
#include "template/model/zuf_serializable.h"
#include "template/model/zuf_value.h"

class ZUFComponentBase : public ZUFSerializable {
    JSONMODEL_DECLARE(JSONMODEL_NO_PROPERTIES)

    // "" for the base; each component class its class name without "ZUF".
    static const std::string& classType();
    virtual const std::string& type() const { return classType(); }

    // Sends (self, name, value) to the platform delegate, when set.
    void updateVariableFromPlatform(const std::string& variableName, const ZUFValue& newValue);
    // Reads `jsonText` as a new component of this class's family (its "type"
    // may choose a subclass) and hands it, or null when the text does not
    // parse, to updateByComponentFromSDK. The receiver is not changed.
    void updateByJsonStringFromSDK(const std::string& jsonText);
    // Sends the component to the SDK delegate, when set.
    void updateByComponentFromSDK(const std::shared_ptr<ZUFComponentBase>& component);
    // With an SDK delegate set, tells the monitor to register (true) or
    // unregister (false) this component; nothing otherwise.
    void registerSDKChangeDelegate(bool registering);

    std::shared_ptr<ZUFComponentSDKChangeDelegate> sdkChangeDelegate() const { return sdkChangeDelegate_.lock(); }
    // Gaining a delegate registers with the monitor, losing it unregisters;
    // replacing one by another sends nothing. Messages go out before the store.
    void setSdkChangeDelegate(const std::shared_ptr<ZUFComponentSDKChangeDelegate>& delegate);

    std::shared_ptr<ZUFComponentPlatformChangeDelegate> platformChangeDelegate() const {
        return platformChangeDelegate_.lock();
    }
    void setPlatformChangeDelegate(const std::shared_ptr<ZUFComponentPlatformChangeDelegate>& delegate) {
        platformChangeDelegate_ = delegate;
    }

    std::shared_ptr<ZUFComponentRegisterSDKChangeMonitorDelegate> registerSDKChangeMonitorDelegate() const {
        return registerSDKChangeMonitorDelegate_.lock();
    }
    // Same monitor: nothing. Else the old one hears an unregister and the new
    // one a register (both only while an SDK delegate is set).
    void setRegisterSDKChangeMonitorDelegate(
        const std::shared_ptr<ZUFComponentRegisterSDKChangeMonitorDelegate>& monitor);

    // Names kept out of the mapping: the three delegates.
    static const std::vector<std::string>& modelPropertyBlacklist();
    // Sets "type" to type().
    bool modelCustomTransformToDictionary(nlohmann::json& dictionary) const override;

protected:
    // The standard setter's report: the property's JSON key and its value.
    void modelPropertyDidChange(const jsonmodel::Property& property) override;

private:
    std::weak_ptr<ZUFComponentSDKChangeDelegate> sdkChangeDelegate_;
    std::weak_ptr<ZUFComponentPlatformChangeDelegate> platformChangeDelegate_;
    std::weak_ptr<ZUFComponentRegisterSDKChangeMonitorDelegate> registerSDKChangeMonitorDelegate_;
};

#endif  // TEMPLATE_MODEL_ZUF_COMPONENT_BASE_H_
