/*
 * Decides whether a Normalize record can be computed and words the refusal. NormalizeFaultOf picks
 * one fault and NormalizeFaultText turns it into a message, so both need the same record.
 */
#include "krn/layer/normalize_rule.h"

#include <climits>

namespace krni {

// Returns at the first fault, so a record with axis 2 and p 3 yields kAxis and its p goes
// unreported.
NormalizeFault NormalizeFaultOf(const NormalizeLayerParam& param) {
    if (param.axis != 1) {
        return NormalizeFault::kAxis;
    }
    if (param.across_spatial != 0) {
        return NormalizeFault::kAcrossSpatial;
    }
    const int p = param.p;
    if (p != 1 && p != 2 && p != INT_MAX && p != INT_MIN) {
        return NormalizeFault::kOrder;
    }
    return NormalizeFault::kNone;
}

std::string NormalizeFaultText(NormalizeFault fault, const NormalizeLayerParam& param) {
    // There is no default case; kNone breaks out to the empty text, which callers can take as no
    // reason.
    switch (fault) {
        case NormalizeFault::kAxis:
            return "axis " + std::to_string(param.axis) +
                   " is not supported: the norm runs across the channels (axis 1)";
        case NormalizeFault::kAcrossSpatial:
            return "a norm across spatial positions (across_spatial " + std::to_string(param.across_spatial) +
                   ") is not supported: the norm runs across the channels of each position";
        case NormalizeFault::kOrder:
            return "p " + std::to_string(param.p) +
                   " is not supported: the norm is of order 1 or 2, the largest value (p the largest int) or the "
                   "smallest (p the smallest int)";
        case NormalizeFault::kNone:
            break;
    }
    return "";
}

}  // namespace krni
