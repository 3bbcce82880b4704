/*
 * Reads and writes the single weight record of a bias-add layer. The registration at the end makes
 * one coder object serve both directions.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/bias_add_layer_param.h"

namespace krni {

// BiasAdd has no parameters: the reader gives its layers a plain LayerParam.
class BiasAddLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string>, int, LayerParam**) override { return Status(); }

    Status InterpretResource(Deserializer& deserializer, LayerResource** resource) override {
        auto* r = new BiasAddLayerResource();
        *resource = r;
        // The record is stored as read, with no check on its type or size.
        deserializer.GetRaw(r->bias_handle);
        return Status();
    }

    Status SaveProto(std::ostream&, LayerParam*) override { return Status(); }

    Status SaveResource(Serializer& serializer, LayerParam*, LayerResource* resource) override {
        // A null resource fails this cast as well, so nothing is written before the refusal.
        auto* r = dynamic_cast<BiasAddLayerResource*>(resource);
        if (!r) {
            return RefuseSave("invalid layer res to save");
        }
        serializer.PutRaw(r->bias_handle);
        return Status();
    }
};

REGISTER_LAYER_INTERPRETER(BiasAddLayerInterpreter, LAYER_BIAS_ADD);

}  // namespace krni
