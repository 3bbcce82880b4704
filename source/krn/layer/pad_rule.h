#ifndef KRN_LAYER_PAD_RULE_H_
#define KRN_LAYER_PAD_RULE_H_

#include <limits>
#include <string>

#include "krn/core/common.h"
#include "krn/interpreter/layer_param/pad_layer_param.h"

namespace krni {

// The modes of PadLayerParam::pad_type.
constexpr int kPadConstant = 0;
constexpr int kPadReflect = 1;
constexpr int kPadEdge = 2;

// What the pad kinds compute on no device, whatever its kernels: a pad type
// other than the three modes; a negative reflect or edge pad (only a
// constant pad crops); a reflect pad not below the extent of its dim (the
// mirror does not repeat the edge, so it adds at most extent - 1 values).
// The layers' shape steps refuse these when the instance is made or
// reshaped, and the accelerations check them too, for an acceleration made
// on its own; what one device's kernels lack more is refused by that
// device's Init or Reshape.

// The reason no device pads an input of `dims` by a Pad record ([w_begin,
// w_end, h_begin, h_end, c_begin, c_end]), or "" when one may. Beyond the
// rule above: an input other than 4-D, and an edge pad of the channels.
// Expects the six amounts.
std::string PadRefusal(const PadLayerParam& param, const DimsVector& dims);

// The fill of constant padding as the 32-bit word an element of `type`
// holds, carried in a float's bits, which every device's pad routines write
// whatever the element type: the value itself for float data; for int32
// data the int32 of the value (truncated toward zero, held to int32's
// range, NaN 0), never the float's bits (-1 would fill -1082130432).
float PadFillWord(float value, DataType type);

// The whole number `Int` holds of a fill: truncated toward zero, held to its
// range, NaN 0.
template <typename Int>
Int PadFillWhole(float value) {
    if (value != value) {
        return 0;
    }
    // -min is a power of two, which a float holds exactly.
    const float bound = -static_cast<float>(std::numeric_limits<Int>::min());
    return value >= bound ? std::numeric_limits<Int>::max()
                          : value < -bound ? std::numeric_limits<Int>::min() : static_cast<Int>(value);
}

// The same for a PadV2 record: the m begin amounts of dims 0 .. m - 1, then
// their m end amounts. Expects m no greater than the rank.
std::string PadV2Refusal(const PadLayerParam& param, const DimsVector& dims);

}  // namespace krni

#endif  // KRN_LAYER_PAD_RULE_H_
