/*
 * Makes the six fixed-size buffers of an HDR guide layer, either filled with random floats or
 * widened from a resource held in half precision. The registration at the foot puts one object
 * into the global map under LAYER_HDRGUIDE, where GenerateRandomResource and ConvertHalfResource
 * find it by layer type.
 */
#include <memory>
#include <vector>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/hdr_guide_layer_param.h"
#include "krn/interpreter/layer_resource_generator/layer_resource_generator.h"

namespace krni {

// Fixed sizes, independent of parameters and inputs: 9, 3, 12, 12, 3 and 1
// floats.
class HdrGuideLayerResourceGenerator : public LayerResourceGenerator {
public:
    Status GenLayerResource(LayerParam*, LayerResource** resource, std::vector<Blob*>&) override {
        // Held by unique_ptr until all six buffers are filled, so an early return frees the
        // partial resource and leaves *resource untouched.
        auto r = std::make_unique<HdrGuideLayerResource>();
        RETURN_ON_NEQ(RandomBuffer(9, DATA_TYPE_FLOAT, 1, r->ccm_weight), KRN_OK);
        RETURN_ON_NEQ(RandomBuffer(3, DATA_TYPE_FLOAT, 1, r->ccm_bias), KRN_OK);
        RETURN_ON_NEQ(RandomBuffer(12, DATA_TYPE_FLOAT, 1, r->shifts), KRN_OK);
        RETURN_ON_NEQ(RandomBuffer(12, DATA_TYPE_FLOAT, 1, r->slopes), KRN_OK);
        RETURN_ON_NEQ(RandomBuffer(3, DATA_TYPE_FLOAT, 1, r->projection_weight), KRN_OK);
        RETURN_ON_NEQ(RandomBuffer(1, DATA_TYPE_FLOAT, 1, r->projection_bias), KRN_OK);
        *resource = r.release();
        return Status();
    }

    Status ConvertResourceHalfToFloat(LayerResource* source, LayerResource** result) override {
        // A null source and a resource of another class both give a null cast, so one test refuses
        // both before anything is allocated.
        auto* s = dynamic_cast<HdrGuideLayerResource*>(source);
        if (!s) {
            return ParamIsNil();
        }
        auto* r = new HdrGuideLayerResource();
        r->ccm_weight = ConvertHalfHandle(s->ccm_weight);
        r->ccm_bias = ConvertHalfHandle(s->ccm_bias);
        r->shifts = ConvertHalfHandle(s->shifts);
        r->slopes = ConvertHalfHandle(s->slopes);
        r->projection_weight = ConvertHalfHandle(s->projection_weight);
        r->projection_bias = ConvertHalfHandle(s->projection_bias);
        *result = r;
        return Status();
    }
};

REGISTER_LAYER_RESOURCE(HdrGuideLayerResourceGenerator, LAYER_HDRGUIDE);

}  // namespace krni
