/*
 * Supplies the constant operand of binary layers that have one input, and converts a stored
 * operand from half to float. All the work sits in one base class that ignores the layer
 * parameters and looks only at the inputs; the empty subclasses give each operation a class of its
 * own to register. Generation ends in one of three ways: OK with nothing made when the input count
 * is not one, an error from a helper, or a filled record handed over through the resource pointer.
 */
#include <memory>
#include <vector>

#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/element_wise_layer_param.h"
#include "krn/interpreter/layer_resource_generator/layer_resource_generator.h"

namespace krni {

// A binary layer with a single input takes its other operand from its
// resource: a guessed per-channel constant of shape [1, channels, 1, 1]. With
// two inputs there is no resource to make.
class BinaryLayerResourceGenerator : public LayerResourceGenerator {
public:
    Status GenLayerResource(LayerParam*, LayerResource** resource, std::vector<Blob*>& inputs) override {
        // Returns OK without writing *resource, so the status alone does not tell a caller whether
        // a record was made. An empty input list takes this path too.
        if (inputs.size() != 1) {
            return Status();
        }
        int channels = 0;
        RETURN_ON_NEQ(GetInputChannels(inputs, channels), KRN_OK);
        LOGE(
            "[WARNNING] can't infer resource shape from binary param in benchmark mode, random generator may not be "
            "exactly same with the real resource!\n");
        auto r = std::make_unique<EltwiseLayerResource>();
        // The product of the shape equals the element count drawn below: for 16 channels, [1, 16,
        // 1, 1] describes 16 floats.
        r->constant_shape = {1, channels, 1, 1};
        RETURN_ON_NEQ(RandomBuffer(channels, DATA_TYPE_FLOAT, 1, r->constant), KRN_OK);
        *resource = r.release();
        return Status();
    }

    Status ConvertResourceHalfToFloat(LayerResource* source, LayerResource** result) override {
        auto* s = dynamic_cast<EltwiseLayerResource*>(source);
        if (!s) {
            return ParamIsNil();
        }
        auto* r = new EltwiseLayerResource();
        r->constant = ConvertHalfHandle(s->constant);
        // The shape is plain integers and needs no conversion, but it has to be copied along: the
        // constant alone does not say which axis its elements lie on.
        r->constant_shape = s->constant_shape;
        *result = r;
        return Status();
    }
};

class AddLayerResourceGenerator : public BinaryLayerResourceGenerator {};
class SubLayerResourceGenerator : public BinaryLayerResourceGenerator {};
class MaxLayerResourceGenerator : public BinaryLayerResourceGenerator {};
class MinLayerResourceGenerator : public BinaryLayerResourceGenerator {};
class DivLayerResourceGenerator : public BinaryLayerResourceGenerator {};
class MulLayerResourceGenerator : public BinaryLayerResourceGenerator {};
class LessLayerResourceGenerator : public BinaryLayerResourceGenerator {};
class GreaterLayerResourceGenerator : public BinaryLayerResourceGenerator {};
class AndLayerResourceGenerator : public BinaryLayerResourceGenerator {};
class NotLayerResourceGenerator : public BinaryLayerResourceGenerator {};
class SquaredDifferenceLayerResourceGenerator : public BinaryLayerResourceGenerator {};

REGISTER_LAYER_RESOURCE(AddLayerResourceGenerator, LAYER_ADD);
REGISTER_LAYER_RESOURCE(SubLayerResourceGenerator, LAYER_SUB);
REGISTER_LAYER_RESOURCE(MaxLayerResourceGenerator, LAYER_MAXIMUM);
REGISTER_LAYER_RESOURCE(MinLayerResourceGenerator, LAYER_MINIMUM);
REGISTER_LAYER_RESOURCE(DivLayerResourceGenerator, LAYER_DIV);
REGISTER_LAYER_RESOURCE(MulLayerResourceGenerator, LAYER_MUL);
REGISTER_LAYER_RESOURCE(LessLayerResourceGenerator, LAYER_LESS);
REGISTER_LAYER_RESOURCE(GreaterLayerResourceGenerator, LAYER_GREATER);
REGISTER_LAYER_RESOURCE(AndLayerResourceGenerator, LAYER_AND);
REGISTER_LAYER_RESOURCE(NotLayerResourceGenerator, LAYER_NOT);
REGISTER_LAYER_RESOURCE(SquaredDifferenceLayerResourceGenerator, LAYER_SQUARED_DIFFERENCE);

}  // namespace krni
