#ifndef KRN_LAYER_GREATER_LAYER_H_
#define KRN_LAYER_GREATER_LAYER_H_

#include "krn/layer/base_layer.h"

namespace krni {

// a > b per element, broadcast as the element-wise layers are; the outputs
// are int8 (1 or 0).
class GreaterLayer : public BaseLayer {
public:
    GreaterLayer();
    ~GreaterLayer() override;

    // 0x3000 for operands that cannot broadcast.
    Status InferOutputShape(bool ignore_error = false) override;
    // Every output becomes int8.
    Status InferOutputDataType() override;
    // A stored constant (StoredConstantOperand).
    std::vector<RecordOperand> RecordOperands() const override;
};

}  // namespace krni

#endif  // KRN_LAYER_GREATER_LAYER_H_
