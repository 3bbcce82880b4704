/*
 * Builds the buffers of an inner product layer from its parameter record and the dims of the first
 * input, in a quantized or a float form, and widens half weights to float. Sizes are worked out in
 * 64 bits first, and buffers are made only once the product is known not to overflow. Registration
 * under LAYER_INNER_PRODUCT makes both operations reachable through the global generator map.
 */
#include <cstdint>
#include <memory>
#include <vector>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/inner_product_layer_param.h"
#include "krn/interpreter/layer_resource_generator/layer_resource_generator.h"

namespace krni {

// Weights num_output x (product of the first input's dims from 1 on).
class InnerProductLayerResourceGenerator : public LayerResourceGenerator {
public:
    Status GenLayerResource(LayerParam* param, LayerResource** resource, std::vector<Blob*>& inputs) override {
        auto* p = dynamic_cast<InnerProductLayerParam*>(param);
        if (!p) {
            return ParamIsNil();
        }
        int channels = 0;
        // Called for its check: it guarantees a non-null first input with at least two dims, which
        // the inputs[0] access below relies on.
        RETURN_ON_NEQ(GetInputChannels(inputs, channels), KRN_OK);
        const DimsVector& dims = inputs[0]->GetBlobDesc().dims;
        // With num_output 10 and dims {1, 3, 4, 4} the count goes 10, 30, 120, 480; dims[0] is
        // left out.
        int64_t count = p->num_output;
        for (size_t i = 1; i < dims.size(); ++i) {
            RETURN_ON_NEQ(MultiplyCount(count, dims[i]), KRN_OK);
        }
        const int64_t outputs = p->num_output;

        auto r = std::make_unique<InnerProductLayerResource>();
        // The quantized form gets a bias whatever has_bias says, plus one scale and one zero point
        // per output; the zero points keep the zeros NewBuffer gives them.
        if (p->quantized) {
            RETURN_ON_NEQ(RandomBuffer(count, DATA_TYPE_INT8, 4, r->weight_handle), KRN_OK);
            RETURN_ON_NEQ(RandomBuffer(outputs, DATA_TYPE_INT32, 8, r->bias_handle), KRN_OK);
            RETURN_ON_NEQ(UniformBuffer(outputs, r->scale_handle), KRN_OK);
            RETURN_ON_NEQ(NewBuffer(outputs, DATA_TYPE_INT8, r->zero_point_handle), KRN_OK);
        } else {
            RETURN_ON_NEQ(RandomBuffer(count, DATA_TYPE_FLOAT, 1, r->weight_handle), KRN_OK);
            if (p->has_bias != 0) {
                RETURN_ON_NEQ(RandomBuffer(outputs, DATA_TYPE_FLOAT, 1, r->bias_handle), KRN_OK);
            }
        }
        *resource = r.release();
        return Status();
    }

    Status ConvertResourceHalfToFloat(LayerResource* source, LayerResource** result) override {
        auto* s = dynamic_cast<InnerProductLayerResource*>(source);
        if (!s) {
            return ParamIsNil();
        }
        auto* r = new InnerProductLayerResource();
        r->weight_handle = ConvertHalfHandle(s->weight_handle);
        r->scale_handle = ConvertHalfHandle(s->scale_handle);
        r->zero_point_handle = ConvertHalfHandle(s->zero_point_handle);
        r->bias_handle = ConvertHalfHandle(s->bias_handle);
        *result = r;
        return Status();
    }
};

REGISTER_LAYER_RESOURCE(InnerProductLayerResourceGenerator, LAYER_INNER_PRODUCT);

}  // namespace krni
