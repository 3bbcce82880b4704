#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"

namespace krni {

// No parameters and no weights: the model reader gives the layer a plain LayerParam.
class ShapeLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string>, int, LayerParam**) override { return Status(); }
    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }
    Status SaveProto(std::ostream&, LayerParam*) override { return Status(); }
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(ShapeLayerInterpreter, LAYER_SHAPE);

}  // namespace krni
