/*
 * Makes and converts resources that hold a single per-channel weight list: the PReLU slopes and
 * the added bias. The template takes the record type together with a pointer to its buffer member,
 * so one body serves records whose buffers have different names. A further kind of this shape
 * needs only an alias and a registration.
 */
#include <memory>
#include <vector>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/bias_add_layer_param.h"
#include "krn/interpreter/layer_param/prelu_layer_param.h"
#include "krn/interpreter/layer_resource_generator/layer_resource_generator.h"

namespace krni {

// The kinds of one weight list along the channels (`Resource::*kList`): one
// weight per channel, whatever the record says about sharing.
template <typename Resource, RawBuffer Resource::*kList>
class ChannelListResourceGenerator : public LayerResourceGenerator {
public:
    Status GenLayerResource(LayerParam*, LayerResource** resource, std::vector<Blob*>& inputs) override {
        int channels = 0;
        RETURN_ON_NEQ(GetInputChannels(inputs, channels), KRN_OK);
        auto r = std::make_unique<Resource>();
        // unique_ptr has no ->* operator, so the record is dereferenced first; for PReLU the
        // expression names slope_handle.
        RETURN_ON_NEQ(RandomBuffer(channels, DATA_TYPE_FLOAT, 1, (*r).*kList), KRN_OK);
        *resource = r.release();
        return Status();
    }

    Status ConvertResourceHalfToFloat(LayerResource* source, LayerResource** result) override {
        auto* s = dynamic_cast<Resource*>(source);
        // A null or differently typed source returns the error before anything is allocated.
        if (!s) {
            return ParamIsNil();
        }
        auto* r = new Resource();
        (*r).*kList = ConvertHalfHandle((*s).*kList);
        *result = r;
        return Status();
    }
};

using PReluLayerResourceGenerator = ChannelListResourceGenerator<PReluLayerResource, &PReluLayerResource::slope_handle>;
using BiasAddLayerResourceGenerator =
    ChannelListResourceGenerator<BiasAddLayerResource, &BiasAddLayerResource::bias_handle>;

REGISTER_LAYER_RESOURCE(PReluLayerResourceGenerator, LAYER_PRELU);
REGISTER_LAYER_RESOURCE(BiasAddLayerResourceGenerator, LAYER_BIAS_ADD);

}  // namespace krni
