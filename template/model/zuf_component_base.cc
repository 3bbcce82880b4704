/*
 * Connects components to their platform, SDK and monitor delegates and picks the class to build
 * from a document's "type". A property change is turned into a ZUFValue and sent to the platform
 * delegate. An SDK update travels the other way: text becomes a new component, which goes to the
 * SDK delegate. The monitor is told when a component starts or stops having an SDK delegate, so
 * the setters must send their messages and store in a fixed order.
 */
#include "template/model/zuf_component_base.h"

#include "platform/jsonmodel/json_model_mapper.h"
#include "template/model/zuf_component.h"

namespace {

// Class choice by "type": a string naming a registered component class. The
// mapper keeps the declared class unless the choice derives from it, so a
// record, the entity or a converter is never made this way.
const jsonmodel::ClassInfo* chooseComponentClass(const jsonmodel::ClassInfo& asked, const nlohmann::json& dictionary) {
    // On JSON that is not an object, find gives end(), so such input also keeps the asked class.
    auto it = dictionary.find("type");
    if (it == dictionary.end() || !it->is_string()) return &asked;
    // The stored name lacks the prefix: "Canvas" looks up "ZUFCanvas".
    const jsonmodel::ClassInfo* named = jsonmodel::ClassRegistry::find("ZUF" + it->get_ref<const std::string&>());
    // An unknown name, or a registered class outside the ZUFComponent family, falls back to the
    // asked class instead of failing.
    return named && named->isSubclassOf(ZUFComponent::classInfo()) ? named : &asked;
}

std::shared_ptr<ZUFSerializable> asSerializable(std::shared_ptr<jsonmodel::Model> object) {
    // Objects held by template properties are template classes.
    return std::static_pointer_cast<ZUFSerializable>(std::move(object));
}

// Copies a field into a ZUFValue. The field arrives as an untyped pointer, so p.kind must match
// its real type or the casts below read it wrongly.
ZUFValue reportedValue(const jsonmodel::Property& p, const jsonmodel::Model& owner) {
    const void* field = p.at(owner);
    switch (p.kind) {
        case jsonmodel::PropertyKind::Bool: return *static_cast<const bool*>(field);
        case jsonmodel::PropertyKind::Int32: return std::int64_t{*static_cast<const std::int32_t*>(field)};
        case jsonmodel::PropertyKind::Int64: {
            const std::int64_t value = *static_cast<const std::int64_t*>(field);
            // A property with a converter is reported as text: ZUFCrazyFace's method, 2 by
            // default, goes out as its name and not as the number.
            if (p.converter) return p.converter->toString(value);
            return value;
        }
        case jsonmodel::PropertyKind::Float: return *static_cast<const float*>(field);
        case jsonmodel::PropertyKind::String: return *static_cast<const std::string*>(field);
        case jsonmodel::PropertyKind::Json: return *static_cast<const nlohmann::json*>(field);
        case jsonmodel::PropertyKind::Object: {
            std::shared_ptr<jsonmodel::Model> object = p.objects->get(field);
            // An empty pointer is reported as a null value, not as an object value holding null.
            if (!object) return nullptr;
            return asSerializable(std::move(object));
        }
        case jsonmodel::PropertyKind::ObjectArray: {
            std::vector<std::shared_ptr<ZUFSerializable>> objects;
            // The list is rebuilt element by element because a vector of one shared_ptr type does
            // not convert to a vector of another.
            for (auto& object : p.objects->getAll(field)) objects.push_back(asSerializable(std::move(object)));
            return objects;
        }
    }
    return nullptr;
}

}  // namespace

JSONMODEL_DEFINE(ZUFComponentBase, &ZUFSerializable::classInfo, JSONMODEL_NO_PROPERTIES, &chooseComponentClass)

const std::string& ZUFComponentBase::classType() {
    static const std::string kType;
    return kType;
}

void ZUFComponentBase::updateVariableFromPlatform(const std::string& variableName, const ZUFValue& newValue) {
    // lock() keeps the delegate alive until the callback returns, even if its last owner lets go
    // meanwhile.
    if (auto delegate = platformChangeDelegate_.lock()) {
        delegate->onZUFComponentPlatformChange(*this, variableName, newValue);
    }
}

void ZUFComponentBase::updateByJsonStringFromSDK(const std::string& jsonText) {
    // With "type" set to "Canvas", a plain ZUFComponent receiver yields a ZUFCanvas, while a
    // ZUFCatTracking receiver keeps its own class because ZUFCanvas does not derive from it.
    auto object = jsonmodel::objectFromJSONString(modelClass(), jsonText);
    // The class made derives from the receiver's, a component class.
    updateByComponentFromSDK(std::static_pointer_cast<ZUFComponentBase>(std::move(object)));
}

void ZUFComponentBase::updateByComponentFromSDK(const std::shared_ptr<ZUFComponentBase>& component) {
    if (auto delegate = sdkChangeDelegate_.lock()) delegate->onZUFComponentSDKChange(component);
}

void ZUFComponentBase::registerSDKChangeDelegate(bool registering) {
    if (sdkChangeDelegate_.expired()) return;
    auto monitor = registerSDKChangeMonitorDelegate_.lock();
    if (!monitor) return;
    if (registering) {
        monitor->onZUFComponentRegisterSDKComponentChangeMonitor(*this);
    } else {
        monitor->onZUFComponentUnregisterSDKComponentChangeMonitor(*this);
    }
}

void ZUFComponentBase::setSdkChangeDelegate(const std::shared_ptr<ZUFComponentSDKChangeDelegate>& delegate) {
    // A delegate that has been destroyed counts as absent, so setting a new one registers again
    // and setting null sends no unregister.
    const bool had = !sdkChangeDelegate_.expired();
    if (auto monitor = registerSDKChangeMonitorDelegate_.lock()) {
        if (delegate && !had) monitor->onZUFComponentRegisterSDKComponentChangeMonitor(*this);
        if (!delegate && had) monitor->onZUFComponentUnregisterSDKComponentChangeMonitor(*this);
    }
    // Stored last, so during the callbacks above sdkChangeDelegate() still returns the previous
    // delegate.
    sdkChangeDelegate_ = delegate;
}

void ZUFComponentBase::setRegisterSDKChangeMonitorDelegate(
    const std::shared_ptr<ZUFComponentRegisterSDKChangeMonitorDelegate>& monitor) {
    if (registerSDKChangeMonitorDelegate_.lock() == monitor) return;
    // This must run before the store, since it reaches the monitor through the member: here that
    // is still the old one, and the call after the store reaches the new one. A null monitor on
    // either side is skipped.
    registerSDKChangeDelegate(false);
    registerSDKChangeMonitorDelegate_ = monitor;
    registerSDKChangeDelegate(true);
}

const std::vector<std::string>& ZUFComponentBase::modelPropertyBlacklist() {
    static const std::vector<std::string> kNames{"sdkChangeDelegate", "platformChangeDelegate",
                                                 "registerSDKChangeMonitorDelegate"};
    return kNames;
}

bool ZUFComponentBase::modelCustomTransformToDictionary(nlohmann::json& dictionary) const {
    // type() is virtual, so a subclass writes its own name, the same string chooseComponentClass
    // reads back.
    dictionary["type"] = type();
    return true;
}

void ZUFComponentBase::modelPropertyDidChange(const jsonmodel::Property& property) {
    if (platformChangeDelegate_.expired()) return;  // the common case: build no value
    // The value is read from the field itself, so the report carries what was stored. The delegate
    // is locked again inside the call.
    updateVariableFromPlatform(property.key, reportedValue(property, *this));
}
