#ifndef PLATFORM_FOUNDATION_CLASS_REGISTRY_H_
#define PLATFORM_FOUNDATION_CLASS_REGISTRY_H_

// Stand-in for looking up a host class by name at run time: a host (or a
// test) registers a class under its name with a factory and the selectors its
// instances answer; the library finds it by name and sends it messages.

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// An instance of a host class.
class NimboHostObject {
public:
    virtual ~NimboHostObject() = default;
};

// One method: receives the instance and the message's arguments in selector
// order; what it returns is not used by any caller.
using NimboHostMethod = std::function<void(NimboHostObject& self, const std::vector<std::any>& arguments)>;

// A host class: its name, how to make an instance (alloc + init) and its
// instance methods by selector.
class NimboHostClass {
public:
    NimboHostClass(std::string name, std::function<std::shared_ptr<NimboHostObject>()> factory,
                   std::map<std::string, NimboHostMethod> methods);

    const std::string& Name() const { return name_; }
    // A new instance, or null when the factory makes none.
    std::shared_ptr<NimboHostObject> Create() const;
    // The method answering selector, or null when the class has none.
    const NimboHostMethod* InstanceMethod(const std::string& selector) const;

private:
    std::string name_;
    std::function<std::shared_ptr<NimboHostObject>()> factory_;
    std::map<std::string, NimboHostMethod> methods_;
};

// Process-wide table of host classes by name; safe from any thread.
class NimboClassRegistry {
public:
    // Adds or replaces the class under its name.
    static void Register(std::shared_ptr<const NimboHostClass> cls);
    // Removes the class of that name; lookups already made keep their pointer.
    static void Unregister(const std::string& name);
    // The class registered under name, or null.
    static std::shared_ptr<const NimboHostClass> Lookup(const std::string& name);
};

#endif  // PLATFORM_FOUNDATION_CLASS_REGISTRY_H_
