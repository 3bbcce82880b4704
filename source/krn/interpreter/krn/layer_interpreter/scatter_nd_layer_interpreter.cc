/*
 * Codes a layer whose text line ends after the blob names but which may carry constant buffers in
 * its weight record. The record goes through the same templates as Scatter, with a different
 * resource class.
 */
#include <string>
#include <vector>

#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/krn/layer_interpreter/scatter_resource_coding.h"
#include "krn/interpreter/layer_param/scatter_layer_param.h"

namespace krni {

// No parameters (the reader gives a plain LayerParam). Weights: optional
// constant indices and updates, coded as Scatter's.
class ScatterNDLayerInterpreter : public AbstractLayerInterpreter {
public:
    // *param stays null, which makes InterpretLayer create the plain LayerParam itself.
    Status InterpretProto(std::vector<std::string>, int, LayerParam**) override { return Status(); }

    Status InterpretResource(Deserializer& deserializer, LayerResource** resource) override {
        return ReadScatterResource<ScatterNDLayerResource>(deserializer, resource);
    }

    Status SaveProto(std::ostream&, LayerParam*) override { return Status(); }

    Status SaveResource(Serializer& serializer, LayerParam* param, LayerResource* resource) override {
        return SaveScatterResource<ScatterNDLayerResource>(serializer, param, resource);
    }
};

REGISTER_LAYER_INTERPRETER(ScatterNDLayerInterpreter, LAYER_SCATTER_ND);

}  // namespace krni
