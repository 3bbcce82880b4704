/*
 * Keeps host classes in one process-wide map from name to shared class, created on first use, with
 * each access made under its mutex. Lookup hands out a shared pointer, so a class found earlier
 * stays usable after it is replaced or unregistered.
 */
#include "platform/foundation/class_registry.h"

#include <mutex>

namespace {

struct Table {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<const NimboHostClass>> classes;
};

Table& Classes() {
    static Table table;
    return table;
}

}  // namespace

NimboHostClass::NimboHostClass(std::string name, std::function<std::shared_ptr<NimboHostObject>()> factory,
                               std::map<std::string, NimboHostMethod> methods)
    : name_(std::move(name)), factory_(std::move(factory)), methods_(std::move(methods)) {}

std::shared_ptr<NimboHostObject> NimboHostClass::Create() const { return factory_ ? factory_() : nullptr; }

// An empty function counts as no method, so a non-null result can be called. The pointer leads
// into this class's own map, so the caller must keep the class alive while using it.
const NimboHostMethod* NimboHostClass::InstanceMethod(const std::string& selector) const {
    const auto it = methods_.find(selector);
    return it == methods_.end() || !it->second ? nullptr : &it->second;
}

void NimboClassRegistry::Register(std::shared_ptr<const NimboHostClass> cls) {
    if (!cls) {
        return;
    }
    Table& table = Classes();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.classes[cls->Name()] = std::move(cls);
}

void NimboClassRegistry::Unregister(const std::string& name) {
    Table& table = Classes();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.classes.erase(name);
}

std::shared_ptr<const NimboHostClass> NimboClassRegistry::Lookup(const std::string& name) {
    Table& table = Classes();
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto it = table.classes.find(name);
    return it == table.classes.end() ? nullptr : it->second;
}
