/*
 * Carries the bin count of a histogram layer between one line token and a HistogramLayerParam. A
 * missing token leaves the param's initial count in force, and saving always writes the count in
 * use. The weight methods succeed without reading or writing.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/histogram_layer_param.h"

namespace krni {

// One optional token: bin_count. No weights.
class HistogramLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string> tokens, int start_index, LayerParam** param) override {
        auto* p = new HistogramLayerParam();
        *param = p;
        ProtoTokenReader reader(tokens, start_index);
        // The fallback is the constructed value, so changing the default in the param class also
        // changes what a line without the token means.
        p->bin_count = reader.ReadInt(p->bin_count);
        return Status();
    }

    Status InterpretResource(Deserializer&, LayerResource**) override { return Status(); }

    Status SaveProto(std::ostream& output_stream, LayerParam* param) override {
        auto* p = dynamic_cast<HistogramLayerParam*>(param);
        if (!p) {
            return RefuseSave("invalid layer param to save");
        }
        // No range check on either side: a zero or negative count is passed through as it stands.
        WriteProtoToken(output_stream, p->bin_count);
        return Status();
    }

    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return Status(); }
};

REGISTER_LAYER_INTERPRETER(HistogramLayerInterpreter, LAYER_HISTOGRAM);

}  // namespace krni
