#ifndef PLATFORM_FOUNDATION_NS_OBJECT_H_
#define PLATFORM_FOUNDATION_NS_OBJECT_H_

// Stand-in for the platform's root object class: an empty polymorphic base,
// so that any object of the library or the host can travel as an untyped
// std::shared_ptr<NSObject> and be cast back with std::dynamic_pointer_cast.

class NSObject {
public:
    NSObject() = default;
    NSObject(const NSObject&) = default;
    NSObject& operator=(const NSObject&) = default;
    virtual ~NSObject() = default;
};

#endif  // PLATFORM_FOUNDATION_NS_OBJECT_H_
