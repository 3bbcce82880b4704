#ifndef KRN_LAYER_WHERE_LAYER_H_
#define KRN_LAYER_WHERE_LAYER_H_

#include "krn/layer/base_layer.h"

namespace krni {

// x (input 0) where the condition (input 2) is non-zero, else y (input 1),
// all three broadcast together.
class WhereLayer : public BaseLayer {
public:
    WhereLayer();
    ~WhereLayer() override;

    // 0x1000 "layer <name> (Where) reads x, y and the condition, ..." for
    // another number of inputs; 0x3000 for operands that cannot broadcast.
    Status InferOutputShape(bool ignore_error = false) override;
    // Output 0 takes the data type of input 0.
    Status InferOutputDataType() override;
};

}  // namespace krni

#endif  // KRN_LAYER_WHERE_LAYER_H_
