#ifndef PLATFORM_JSONMODEL_MODEL_MACROS_H_
#define PLATFORM_JSONMODEL_MODEL_MACROS_H_

// One declaration per property. A class lists its properties once as an
// X-macro of rows P(type, name, Name, default[, options...]):
//
//   #define ZUF_VEC2_PROPERTIES(P) P(float, x, X, 0.0f) P(float, y, Y, 0.0f)
//
// JSONMODEL_DECLARE(list) in the class body makes the member `x_` with its
// default, the getter `x()`, the setter `setX(v)` (store, then
// modelPropertyDidChange) and `classInfo()`; JSONMODEL_DEFINE in the .cc makes
// the property table and registers the class. Options are jsonmodel::key,
// jsonmodel::shape and jsonmodel::convertWith (model.h).

#include "platform/jsonmodel/model.h"

#define JSONMODEL_MEMBER_(T, name, Name, def, ...) T name##_ = def;
#define JSONMODEL_INDEX_(T, name, Name, def, ...) kProperty_##name,
#define JSONMODEL_ACCESSORS_(T, name, Name, def, ...)       \
    jsonmodel::Param<T> name() const { return name##_; }    \
    void set##Name(jsonmodel::Param<T> value) {             \
        name##_ = value;                                    \
        modelPropertyDidChange(classInfo().properties[kProperty_##name]); \
    }

#define JSONMODEL_DECLARE(PROPS)                                                      \
public:                                                                               \
    static const jsonmodel::ClassInfo& classInfo();                                   \
    const jsonmodel::ClassInfo& modelClass() const override { return classInfo(); }  \
    PROPS(JSONMODEL_ACCESSORS_)                                                       \
                                                                                      \
private:                                                                              \
    enum : int { PROPS(JSONMODEL_INDEX_) kPropertyCount_ };                           \
    PROPS(JSONMODEL_MEMBER_)                                                          \
                                                                                      \
public:

#define JSONMODEL_ROW_(T, name, Name, def, ...)                                              \
    jsonmodel::makeProperty<T>(                                                              \
        #name, [](jsonmodel::Model& m) -> void* { return &static_cast<Self&>(m).name##_; },  \
        jsonmodel::mergeOptions(__VA_ARGS__)),

// BASE_INFO: &Base::classInfo, or nullptr for a root class. CHOICE: the
// class-choice hook, or nullptr to inherit the base's.
#define JSONMODEL_DEFINE(Class, BASE_INFO, PROPS, CHOICE)                                      \
    const jsonmodel::ClassInfo& Class::classInfo() {                                         \
        using Self [[maybe_unused]] = Class;                                                                \
        static const jsonmodel::Property rows[] = {PROPS(JSONMODEL_ROW_) jsonmodel::Property{}}; \
        static const jsonmodel::ClassInfo info{                                              \
            #Class, BASE_INFO,                                                               \
            []() -> std::shared_ptr<jsonmodel::Model> { return std::make_shared<Class>(); }, \
            rows, sizeof(rows) / sizeof(rows[0]) - 1, CHOICE};                               \
        return info;                                                                         \
    }                                                                                        \
    static const jsonmodel::Registrar kJsonModelRegistrar_##Class(&Class::classInfo);

#define JSONMODEL_NO_PROPERTIES(P)

#endif  // PLATFORM_JSONMODEL_MODEL_MACROS_H_
