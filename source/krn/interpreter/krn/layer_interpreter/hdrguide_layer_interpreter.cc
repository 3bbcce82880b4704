#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/hdr_guide_layer_param.h"

namespace krni {

// No parameters (the reader gives the layer a plain LayerParam); the weights
// are six raw-buffer records with no name before them.
class HdrGuideLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string>, int, LayerParam**) override { return Status(); }

    // A truncated stream leaves the later buffers empty and fails the stream,
    // which the model reader checks after every record.
    Status InterpretResource(Deserializer& deserializer, LayerResource** resource) override {
        auto* r = new HdrGuideLayerResource();
        *resource = r;
        for (RawBuffer* buffer : Buffers(*r)) {
            deserializer.GetRaw(*buffer);
        }
        return Status();
    }

    Status SaveProto(std::ostream&, LayerParam*) override { return Status(); }

    Status SaveResource(Serializer& serializer, LayerParam*, LayerResource* resource) override {
        auto* r = dynamic_cast<HdrGuideLayerResource*>(resource);
        if (!r) {
            return RefuseSave("invalid layer res to save");
        }
        for (RawBuffer* buffer : Buffers(*r)) {
            serializer.PutRaw(*buffer);
        }
        return Status();
    }

private:
    // Stream order.
    static std::vector<RawBuffer*> Buffers(HdrGuideLayerResource& r) {
        return {&r.ccm_weight, &r.ccm_bias, &r.shifts, &r.slopes, &r.projection_weight, &r.projection_bias};
    }
};

REGISTER_LAYER_INTERPRETER(HdrGuideLayerInterpreter, LAYER_HDRGUIDE);

}  // namespace krni
