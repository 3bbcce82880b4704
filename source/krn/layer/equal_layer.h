#ifndef KRN_LAYER_EQUAL_LAYER_H_
#define KRN_LAYER_EQUAL_LAYER_H_

#include "krn/layer/base_layer.h"

namespace krni {

// a == b per element, broadcast as the element-wise layers are; the output
// is int8 (1 or 0).
class EqualLayer : public BaseLayer {
public:
    EqualLayer();
    ~EqualLayer() override;

    // 0x1000 "layer <name> (Equal) reads the two operands it compares, ..."
    // for another number of inputs; 0x3000 for operands that cannot
    // broadcast.
    Status InferOutputShape(bool ignore_error = false) override;
    // Output 0 becomes int8.
    Status InferOutputDataType() override;
};

}  // namespace krni

#endif  // KRN_LAYER_EQUAL_LAYER_H_
