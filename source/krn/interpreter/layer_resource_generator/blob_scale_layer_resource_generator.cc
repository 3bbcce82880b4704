#include <cmath>
#include <memory>
#include <vector>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/int_scale_resource.h"
#include "krn/interpreter/layer_resource_generator/layer_resource_generator.h"

namespace krni {

// Per channel: a float scale in [0, 1) (never near zero), an int8 zero point
// of 0 and an int32 bias, a multiple of 4 in [-32, 28].
class BlobScaleLayerResourceGenerator : public LayerResourceGenerator {
public:
    Status GenLayerResource(LayerParam*, LayerResource** resource, std::vector<Blob*>& inputs) override {
        int channels = 0;
        RETURN_ON_NEQ(GetInputChannels(inputs, channels), KRN_OK);
        auto r = std::make_unique<IntScaleResource>();
        RETURN_ON_NEQ(UniformBuffer(channels, r->scale_handle), KRN_OK);
        RETURN_ON_NEQ(NewBuffer(channels, DATA_TYPE_INT8, r->zero_point_handle), KRN_OK);
        RETURN_ON_NEQ(RandomBuffer(channels, DATA_TYPE_INT32, 32, r->bias_handle), KRN_OK);
        // A zero scale would make the blob's quantisation divide by zero.
        float* scales = r->scale_handle.data<float>();
        for (int i = 0; i < channels; ++i) {
            if (std::fabs(scales[i]) < 1.1920929e-7f) {
                scales[i] = 1.0f;
            }
        }
        *resource = r.release();
        return Status();
    }

    Status ConvertResourceHalfToFloat(LayerResource* source, LayerResource** result) override {
        auto* s = dynamic_cast<IntScaleResource*>(source);
        if (!s) {
            return ParamIsNil();
        }
        auto* r = new IntScaleResource();
        r->scale_handle = ConvertHalfHandle(s->scale_handle);
        r->zero_point_handle = ConvertHalfHandle(s->zero_point_handle);
        r->bias_handle = ConvertHalfHandle(s->bias_handle);
        *result = r;
        return Status();
    }
};

REGISTER_LAYER_RESOURCE(BlobScaleLayerResourceGenerator, LAYER_BLOB_SCALE);

}  // namespace krni
