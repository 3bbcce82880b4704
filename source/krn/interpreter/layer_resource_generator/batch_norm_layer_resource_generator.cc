/*
 * Makes up scale and bias weights for batch norm, scale and instance norm layers, and converts
 * such weights from half to float. Both jobs are templates over the resource type, because the two
 * records share the field names scale_handle and bias_handle but not a type. The generator classes
 * only pick the template argument, and the registrations at the end tie each generator to its
 * layer type.
 */
#include <memory>
#include <vector>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/batch_norm_layer_param.h"
#include "krn/interpreter/layer_param/instance_norm_layer_param.h"
#include "krn/interpreter/layer_resource_generator/layer_resource_generator.h"

namespace krni {

namespace {

// One scale in [0, 1) and one bias in [-1, 1) per channel of the first input.
template <typename T>
Status MakeScaleBias(std::vector<Blob*>& inputs, LayerResource** resource) {
    int channels = 0;
    RETURN_ON_NEQ(GetInputChannels(inputs, channels), KRN_OK);
    // Held by a unique_ptr until both buffers are filled, so an early return frees the record and
    // leaves *resource untouched.
    auto r = std::make_unique<T>();
    RETURN_ON_NEQ(UniformBuffer(channels, r->scale_handle), KRN_OK);
    RETURN_ON_NEQ(RandomBuffer(channels, DATA_TYPE_FLOAT, 1, r->bias_handle), KRN_OK);
    *resource = r.release();
    return Status();
}

template <typename T>
Status ConvertScaleBias(LayerResource* source, LayerResource** result) {
    auto* s = dynamic_cast<T*>(source);
    // A null source and a record of another type both end here, since dynamic_cast gives null for
    // either.
    if (!s) {
        return ParamIsNil();
    }
    auto* r = new T();
    r->scale_handle = ConvertHalfHandle(s->scale_handle);
    r->bias_handle = ConvertHalfHandle(s->bias_handle);
    *result = r;
    return Status();
}

}  // namespace

class BatchnormLayerResourceGenerator : public LayerResourceGenerator {
public:
    Status GenLayerResource(LayerParam*, LayerResource** resource, std::vector<Blob*>& inputs) override {
        return MakeScaleBias<BatchNormLayerResource>(inputs, resource);
    }
    Status ConvertResourceHalfToFloat(LayerResource* source, LayerResource** result) override {
        return ConvertScaleBias<BatchNormLayerResource>(source, result);
    }
};

// Scale layers keep their weights in a BatchNormLayerResource, so both methods are inherited
// unchanged.
class ScaleLayerResourceGenerator : public BatchnormLayerResourceGenerator {};

class InstanceNormLayerResourceGenerator : public LayerResourceGenerator {
public:
    Status GenLayerResource(LayerParam*, LayerResource** resource, std::vector<Blob*>& inputs) override {
        return MakeScaleBias<InstanceNormLayerResource>(inputs, resource);
    }
    Status ConvertResourceHalfToFloat(LayerResource* source, LayerResource** result) override {
        return ConvertScaleBias<InstanceNormLayerResource>(source, result);
    }
};

REGISTER_LAYER_RESOURCE(BatchnormLayerResourceGenerator, LAYER_BATCH_NORM);
REGISTER_LAYER_RESOURCE(ScaleLayerResourceGenerator, LAYER_SCALE);
REGISTER_LAYER_RESOURCE(InstanceNormLayerResourceGenerator, LAYER_INST_BATCH_NORM);

}  // namespace krni
