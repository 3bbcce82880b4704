#ifndef KRN_LAYER_BIT_SHIFT_LAYER_H_
#define KRN_LAYER_BIT_SHIFT_LAYER_H_

#include "krn/layer/base_layer.h"

namespace krni {

// Shifts the 32-bit elements of input 0 (BitShiftLayerParam); output 0 takes
// input 0's dims and data type.
class BitShiftLayer : public BaseLayer {
public:
    BitShiftLayer();
    ~BitShiftLayer() override;

    Status InferOutputShape(bool ignore_error = false) override;
};

}  // namespace krni

#endif  // KRN_LAYER_BIT_SHIFT_LAYER_H_
