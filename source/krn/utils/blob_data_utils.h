#ifndef KRN_UTILS_BLOB_DATA_UTILS_H_
#define KRN_UTILS_BLOB_DATA_UTILS_H_

#include <cstdint>

#include "krn/core/blob.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

// Host data of a blob: its block's base plus the blob's own offset, so blobs
// sharing one block each reach their own data.
template <typename T>
T* BlobData(Blob* blob) {
    const BlobHandle handle = blob->GetHandle();
    return reinterpret_cast<T*>(static_cast<char*>(handle.base) + handle.bytes_offset);
}

// Whether the blob's values are there to read: it has memory, or holds no
// element. In the constant folder's run a blob that changes with every
// forward has none; a runtime shape step then keeps its record as it is.
inline bool HoldsValues(Blob* blob) {
    return blob->GetHandle().base != nullptr || DimsVectorUtils::CheckedCount(blob->GetBlobDesc().dims) == 0;
}

// Elements the blob's dims describe; 0 for a blob without dims or with an
// extent of 0 or less, saturated rather than wrapped for absurd ones.
inline int64_t BlobElementCount(Blob* blob) {
    const DimsVector& dims = blob->GetBlobDesc().dims;
    if (dims.empty()) {
        return 0;
    }
    for (int d : dims) {
        if (d <= 0) {
            return 0;
        }
    }
    int64_t count = 1;
    for (int d : dims) {
        if (count > INT64_MAX / d) {
            return INT64_MAX;
        }
        count *= d;
    }
    return count;
}

}  // namespace krni

#endif  // KRN_UTILS_BLOB_DATA_UTILS_H_
