/*
 * Loads and saves the scales, zero points and bias of an int8 blob. The shared quantisation
 * helpers handle the first two, and the bias record always comes last.
 */
#include <string>
#include <vector>

#include "krn/core/macro.h"
#include "krn/interpreter/krn/layer_interpreter/abstract_layer_interpreter.h"
#include "krn/interpreter/layer_param/int_scale_resource.h"

namespace krni {

// The quantisation of an int8 blob, stored under "<blob>_scale_data_". It has
// no parameters: the reader gives its layers a plain LayerParam.
class BlobScaleLayerInterpreter : public AbstractLayerInterpreter {
public:
    Status InterpretProto(std::vector<std::string>, int, LayerParam**) override { return Status(); }

    Status InterpretResource(Deserializer& deserializer, LayerResource** resource) override {
        auto* r = new IntScaleResource();
        *resource = r;
        // A failure returns before the bias is read, but the record is already in *resource for
        // the caller to free.
        RETURN_ON_NEQ(GetQuantizationRecords(deserializer, r->zero_point_handle, r->scale_handle), KRN_OK);
        // An empty bias stays empty, as no zeros are filled in here.
        deserializer.GetRaw(r->bias_handle);
        return Status();
    }

    Status SaveProto(std::ostream&, LayerParam*) override { return Status(); }

    Status SaveResource(Serializer& serializer, LayerParam*, LayerResource* resource) override {
        auto* r = dynamic_cast<IntScaleResource*>(resource);
        if (!r) {
            return RefuseSave("invalid blob_scale to save");
        }
        // With 3 scales and no zero points, this writes 3 int8 zeros, then the scales.
        PutQuantizationRecords(serializer, r->zero_point_handle, r->scale_handle);
        serializer.PutRaw(r->bias_handle);
        return Status();
    }
};

REGISTER_LAYER_INTERPRETER(BlobScaleLayerInterpreter, LAYER_BLOB_SCALE);

}  // namespace krni
