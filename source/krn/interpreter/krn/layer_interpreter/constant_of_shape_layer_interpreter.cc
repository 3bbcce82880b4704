#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/const_layer_param.h"

namespace krni {

// No parameter record (the reader gives the layer a plain LayerParam) and no
// tokens. Weights: the fill value as one raw record, without a name.
class ConstantOfShapeLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string>, int, LayerParam**) override { return Status(); }

    Status InterpretResource(Deserializer& deserializer, LayerResource** resource) override {
        auto* r = new ConstantOfShapeLayerResource();
        *resource = r;
        deserializer.GetRaw(r->value);
        return Status();
    }

    Status SaveProto(std::ostream&, LayerParam*) override { return Status(); }

    // 0x4001 "ConstantOfShape value is empty\n" without a
    // ConstantOfShapeLayerResource; nothing is written then.
    Status SaveResource(Serializer& serializer, LayerParam*, LayerResource* resource) override {
        auto* r = dynamic_cast<ConstantOfShapeLayerResource*>(resource);
        if (!r) {
            return Status(KRNERR_ILLEGAL_MODEL, "ConstantOfShape value is empty\n");
        }
        serializer.PutRaw(r->value);
        return Status();
    }
};

REGISTER_LAYER_INTERPRETER(ConstantOfShapeLayerInterpreter, LAYER_CONSTANT_OF_SHAPE);

}  // namespace krni
