#include <memory>
#include <vector>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/prelu_layer_param.h"
#include "krn/interpreter/layer_resource_generator/layer_resource_generator.h"

namespace krni {

// One slope per channel, whatever the record says about sharing.
class PReluLayerResourceGenerator : public LayerResourceGenerator {
public:
    Status GenLayerResource(LayerParam*, LayerResource** resource, std::vector<Blob*>& inputs) override {
        int channels = 0;
        RETURN_ON_NEQ(GetInputChannels(inputs, channels), KRN_OK);
        auto r = std::make_unique<PReluLayerResource>();
        RETURN_ON_NEQ(RandomBuffer(channels, DATA_TYPE_FLOAT, 1, r->slope_handle), KRN_OK);
        *resource = r.release();
        return Status();
    }

    Status ConvertResourceHalfToFloat(LayerResource* source, LayerResource** result) override {
        auto* s = dynamic_cast<PReluLayerResource*>(source);
        if (!s) {
            return ParamIsNil();
        }
        auto* r = new PReluLayerResource();
        r->slope_handle = ConvertHalfHandle(s->slope_handle);
        *result = r;
        return Status();
    }
};

REGISTER_LAYER_RESOURCE(PReluLayerResourceGenerator, LAYER_PRELU);

}  // namespace krni
