#ifndef KRN_LAYER_EXPAND_LAYER_H_
#define KRN_LAYER_EXPAND_LAYER_H_

#include "krn/core/common.h"
#include "krn/core/status.h"

namespace krni {

// Output dims of broadcasting `input_dims` against `shape`, both aligned at
// the right: the broadcast of the two lists. Every input extent must be 1 or
// equal the output's, as the kernels read the input at the output index
// modulo its extent; otherwise 0x1000 "expand param dims error" goes into
// *status (when given) and the dims are still returned.
DimsVector ExpandOutputDims(const DimsVector& input_dims, const DimsVector& shape, Status* status = nullptr);

}  // namespace krni

#endif  // KRN_LAYER_EXPAND_LAYER_H_
