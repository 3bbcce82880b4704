#ifndef KRN_LAYER_MULTIDIR_BROADCAST_LAYER_H_
#define KRN_LAYER_MULTIDIR_BROADCAST_LAYER_H_

#include "krn/layer/elementwise_layer.h"

namespace krni {

// Shape base of the two-operand layers whose operands broadcast against each
// other, one of them possibly a constant held in an EltwiseLayerResource.
// Besides output 0's dims it stores each operand's broadcast code (see
// BroadCastTypeFilter) in the MultidirBroadcastLayerParam, and the shape the
// constant broadcasts under at these dims (`constant_dims`, in the record, not
// in the resource every instance shares). The data type is the base rule's.
class MultidirBroadcastLayer : public ElementwiseLayer {
public:
    explicit MultidirBroadcastLayer(LayerType type);
    ~MultidirBroadcastLayer() override;

    // 0x1000 "Error: param is nil" without a MultidirBroadcastLayerParam;
    // 0x3000 for operands that cannot broadcast, a weight_input_index other
    // than 0 or 1, or a constant without dims whose count fits no rule; 0x4000
    // for a constant whose dims do not match its element count.
    Status InferOutputShape(bool ignore_error = false) override;
    // A stored constant (StoredConstantOperand).
    std::vector<RecordOperand> RecordOperands() const override;
};

// The broadcasting kinds; each is registered in its own source file.
DECLARE_LAYER_KIND(AddLayer, MultidirBroadcastLayer, LAYER_ADD);
DECLARE_LAYER_KIND(MulLayer, MultidirBroadcastLayer, LAYER_MUL);
DECLARE_LAYER_KIND(SubLayer, MultidirBroadcastLayer, LAYER_SUB);
DECLARE_LAYER_KIND(MaxLayer, MultidirBroadcastLayer, LAYER_MAXIMUM);
DECLARE_LAYER_KIND(MinLayer, MultidirBroadcastLayer, LAYER_MINIMUM);
DECLARE_LAYER_KIND(HardSwishLayer, MultidirBroadcastLayer, LAYER_HARDSWISH);
DECLARE_LAYER_KIND(DivLayer, MultidirBroadcastLayer, LAYER_DIV);
DECLARE_LAYER_KIND(SquaredDifferenceLayer, MultidirBroadcastLayer, LAYER_SQUARED_DIFFERENCE);
DECLARE_LAYER_KIND(AndLayer, MultidirBroadcastLayer, LAYER_AND);

}  // namespace krni

#endif  // KRN_LAYER_MULTIDIR_BROADCAST_LAYER_H_
