#ifndef TEMPLATE_MODEL_ZUF_MACROS_H_
#define TEMPLATE_MODEL_ZUF_MACROS_H_

// Declaring template classes: a record or component is its property list
// (rows as in platform/jsonmodel/model_macros.h) plus the hooks it names.
//
//   header:  class ZUFVec2 : public ZUFSerializable { JSONMODEL_DECLARE(ZUF_VEC2_PROPERTIES) };
//            class ZUFBlendMode : public ZUFComponent { ZUF_COMPONENT_DECLARE(ZUF_BLEND_MODE_PROPERTIES) };
//   source:  ZUF_RECORD_DEFINE(ZUFVec2, ZUFSerializable, ZUF_VEC2_PROPERTIES)
//            ZUF_COMPONENT_DEFINE(ZUFBlendMode, ZUFComponent, ZUF_BLEND_MODE_PROPERTIES)
//
// A component's type string is its class name without the leading "ZUF".

#include <string>

#include "platform/jsonmodel/model_macros.h"

#define ZUF_COMPONENT_DECLARE(PROPS)                \
    JSONMODEL_DECLARE(PROPS)                        \
    static const std::string& classType();          \
    const std::string& type() const override { return classType(); }

#define ZUF_RECORD_DEFINE(Class, Base, PROPS) JSONMODEL_DEFINE(Class, &Base::classInfo, PROPS, nullptr)

#define ZUF_COMPONENT_DEFINE(Class, Base, PROPS)                       \
    JSONMODEL_DEFINE(Class, &Base::classInfo, PROPS, nullptr)          \
    const std::string& Class::classType() {                            \
        static const std::string kType = std::string(#Class).substr(3); \
        return kType;                                                  \
    }

#endif  // TEMPLATE_MODEL_ZUF_MACROS_H_
