#include <climits>
#include <cstdint>
#include <memory>
#include <string>

#include "krn/interpreter/layer_param/const_layer_param.h"
#include "krn/interpreter/layer_type_names.h"
#include "krn/interpreter/ncnn/abstract_layer_interpreter.h"

namespace krni {
namespace ncnn {

// ncnn ids: 0 w, 1 h, 2 c. The constant's dims are the given (non-zero) ones,
// innermost first. Weights: their product of floats.
class MemoryDataLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::string type_name, ParamDict param_dict, LayerType& type, LayerParam** param) override {
        type = ConvertNCNNLayerType(type_name);
        auto* p = new ConstLayerParam();
        *param = p;
        for (int id = 0; id < 3; ++id) {
            const int dim = GetInt(param_dict, id, 0);
            if (dim != 0) {
                p->dims.push_back(dim);
            }
        }
        if (p->dims.empty()) {
            return Status(KRNERR_INVALID_NETCFG, "ncnn MemoryData param error.");
        }
        return Status();
    }

    Status InterpretResource(Deserializer& deserializer, std::shared_ptr<LayerInfo> info,
                             LayerResource** resource) override {
        auto* r = new ConstLayerResource();
        *resource = r;
        auto* p = LayerParamOf<ConstLayerParam>(info);
        if (!p) {
            return Status(KRNERR_LAYER_ERR, "layer param is nil: ConstLayerParam");
        }
        // The dims come from the file: a negative one, or a product that no
        // buffer could hold, is refused before anything is allocated.
        int64_t count = 1;
        for (int dim : p->dims) {
            if (dim < 0 || (dim > 0 && count > INT_MAX / dim)) {
                return Status(KRNERR_INVALID_CONTENT, "model content is invalid");
            }
            count *= dim;
        }
        return deserializer.ReadFloats(r->constant, count);
    }

    Status SaveProto(std::ostream&, LayerParam*) override { return RefuseNCNNSave(); }
    Status SaveResource(Serializer&, LayerParam*, LayerResource*) override { return RefuseNCNNSave(); }
};

REGISTER_NCNN_LAYER_INTERPRETER(MemoryDataLayerInterpreter, MemoryData);

}  // namespace ncnn
}  // namespace krni
