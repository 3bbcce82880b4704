#ifndef KRN_LAYER_NORMALIZE_RULE_H_
#define KRN_LAYER_NORMALIZE_RULE_H_

#include <string>

#include "krn/interpreter/layer_param/normalize_layer_param.h"

namespace krni {

// What the Normalize kind computes on every device: each position's values
// along axis 1 (the channels) divided by their norm of order p 1 or 2, or by
// their largest (p the largest int) or smallest (p the smallest int) value.
// The layer's shape step refuses any other record when the instance is made
// or reshaped; the accelerations check the same rule, for an acceleration
// made on its own.
enum class NormalizeFault {
    kNone,
    // axis other than 1.
    kAxis,
    // across_spatial set: one norm over a whole sample.
    kAcrossSpatial,
    // p other than 1, 2, the largest int and the smallest int.
    kOrder,
};

// The first fault of the record, in the order above.
NormalizeFault NormalizeFaultOf(const NormalizeLayerParam& param);

// The reason a record of the fault is refused ("" for kNone), naming the
// record's value: "axis 2 is not supported: the norm runs across the channels
// (axis 1)".
std::string NormalizeFaultText(NormalizeFault fault, const NormalizeLayerParam& param);

}  // namespace krni

#endif  // KRN_LAYER_NORMALIZE_RULE_H_
