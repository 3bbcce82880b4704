#ifndef KRN_DEVICE_CPU_ACC_CPU_BROADCAST_UTILS_H_
#define KRN_DEVICE_CPU_ACC_CPU_BROADCAST_UTILS_H_

#include "krn/core/common.h"

namespace krni {

// How an operand's shape meets another's; the classification the binary
// kernels of every host device branch on.
enum BroadcastType {
    BroadcastTypeUnknown = -1,  // not yet classified: callers start here
    BroadcastTypeNormal  = 0,   // equal shapes
    BroadcastTypeSingle  = 1,   // one value
    BroadcastTypeChannel = 2,   // one value per channel (dim 1)
    BroadcastTypeElement = 3,   // equal from dim 1 on, leading dim 1
    BroadcastTypeHeightWidth = 4,  // equal from dim 2 on, dims 0-1 of product 1
    BroadcastTypeWidth   = 5,   // equal from dim 3 on, dims 0-2 of product 1
    BroadcastTypeGeneral = 6,   // anything else
};

// padded[0, pad_count) = 1 and padded[i] = shape[i - pad_count] up to rank;
// padded is grown to rank entries when shorter. shape must hold rank -
// pad_count entries.
void PadShape(int pad_count, int rank, DimsVector& padded, const DimsVector& shape);

// Classifies `in` against `out`, the first rule that holds deciding: equal
// (0); equal from dim 1, 2 or 3 on with the dims before of product 1 (3, 4,
// 5); one value (1); one value per channel of both (2); otherwise 6. The
// "equal from" rules need equal ranks.
void BroadCastTypeFilter(const DimsVector& out, const DimsVector& in, BroadcastType& type);

// Classifies the operand pair (a, b): equal (0, broadcast_dims emptied); equal
// from dim 1, 2 or 3 on with either operand's dims before of product 1 (3, 4,
// 5, broadcast_dims emptied; swap set when a[0] < b[0] for 3, a[1] < b[1] for
// 4 and 5). Otherwise type stays as the caller set it and broadcast_dims
// becomes b when a equals out, else a with swap set. swap is only ever set.
void BroadCastInit(const DimsVector& out, const DimsVector& a, const DimsVector& b, BroadcastType& type,
                   DimsVector& broadcast_dims, bool& swap);

// Per dim of out, the element step of `in` aligned right to out's rank: the
// running stride of `in` where its extent equals out's, 0 where it
// broadcasts. steps gets out's rank.
void BinaryComputeOffset(DimsVector& steps, const DimsVector& in, const DimsVector& out);

// The batch dims of a and b broadcast together, aligned right; false when two
// extents differ and neither is 1.
bool BroadcastBatch(const DimsVector& a, const DimsVector& b, DimsVector* batch);

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_BROADCAST_UTILS_H_
