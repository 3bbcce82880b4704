/*
 * Gives a group of operators without parameters one shared coder class that reads and writes
 * nothing. Each operator still gets its own registration, because the coder map is keyed by layer
 * type. The operators stay distinguishable after loading, since the model reader stores the type
 * in both the layer and its param.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"

namespace krni {

// The parameterless unary operators: no record (the reader gives the layer a
// plain LayerParam), no weights, nothing written.
class UnaryOpLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string>, int, LayerParam**) override { return Status(); }
    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }
    Status SaveProto(std::ostream&, LayerParam*) override { return Status(); }
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

}  // namespace krni

// One coder object per type.
#define REGISTER_UNARY_OP(layer_type)                                                                     \
    krni::TypeLayerInterpreterRegister<krni::UnaryOpLayerInterpreter> g_##layer_type##_layer_interpreter( \
        krni::layer_type)

// The type name is pasted into the variable name, so the registrations get distinct globals and
// repeating a type here does not compile.
REGISTER_UNARY_OP(LAYER_COS);
REGISTER_UNARY_OP(LAYER_ACOS);
REGISTER_UNARY_OP(LAYER_SIN);
REGISTER_UNARY_OP(LAYER_ASIN);
REGISTER_UNARY_OP(LAYER_TAN);
REGISTER_UNARY_OP(LAYER_ATAN);
REGISTER_UNARY_OP(LAYER_LOG);
REGISTER_UNARY_OP(LAYER_RECIPROCAL);
REGISTER_UNARY_OP(LAYER_FLOOR);
REGISTER_UNARY_OP(LAYER_CEIL);
REGISTER_UNARY_OP(LAYER_SOFTSIGN);
REGISTER_UNARY_OP(LAYER_SIGMOID);
REGISTER_UNARY_OP(LAYER_RSQRT);
REGISTER_UNARY_OP(LAYER_ERF);
REGISTER_UNARY_OP(LAYER_SOFTPLUS);
REGISTER_UNARY_OP(LAYER_NEG);
REGISTER_UNARY_OP(LAYER_NOT);
