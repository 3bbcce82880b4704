#ifndef KRN_LAYER_CONCAT_LAYER_H_
#define KRN_LAYER_CONCAT_LAYER_H_

#include "krn/core/common.h"

namespace krni {

// True when the two dims lists can be joined along `exclude_axis`: same
// length, no negative entry, equal entries off that axis, and the axis inside
// the lists. Logs the first mismatch unless `ignore_error` is set.
bool ConcatLayerCheckShape(const DimsVector& shape1, const DimsVector& shape2, int exclude_axis, bool ignore_error);

}  // namespace krni

#endif  // KRN_LAYER_CONCAT_LAYER_H_
