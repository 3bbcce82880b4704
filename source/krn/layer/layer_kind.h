#ifndef KRN_LAYER_LAYER_KIND_H_
#define KRN_LAYER_LAYER_KIND_H_

#include "krn/layer/layer_creator.h"

// A layer kind that is its base class under a fixed LayerType: it exists so
// that the registry builds an object of the right class for the type.
#define DECLARE_LAYER_KIND(class_name, base_class, layer_type) \
    class class_name : public base_class {                     \
    public:                                                    \
        class_name() : base_class(layer_type) {}               \
        ~class_name() override;                                \
    }

// In the kind's own source file, inside namespace krni: the destructor, which
// keeps the class's type information in that file, and the registrar
// krni::g_<layer_type>_register.
#define DEFINE_LAYER_KIND(class_name, layer_type) \
    class_name::~class_name() = default;          \
    REGISTER_LAYER(class_name, layer_type)

#endif  // KRN_LAYER_LAYER_KIND_H_
