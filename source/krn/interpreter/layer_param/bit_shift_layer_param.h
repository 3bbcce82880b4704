#ifndef KRN_INTERPRETER_LAYER_PARAM_BIT_SHIFT_LAYER_PARAM_H_
#define KRN_INTERPRETER_LAYER_PARAM_BIT_SHIFT_LAYER_PARAM_H_

#include <memory>

#include "krn/interpreter/layer_param/layer_param.h"

namespace krni {

// Shifts every 32-bit element by `bits` positions.
struct BitShiftLayerParam : public LayerParam {
    // 0 shifts right, filling with zero bits; any other value shifts left.
    int direction = 0;
    int bits = 0;

    std::shared_ptr<LayerParam> Copy() override { return CopyLayerParam(*this, "BitShiftLayerParam"); }
};

}  // namespace krni

#endif  // KRN_INTERPRETER_LAYER_PARAM_BIT_SHIFT_LAYER_PARAM_H_
