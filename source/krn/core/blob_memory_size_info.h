#ifndef KRN_CORE_BLOB_MEMORY_SIZE_INFO_H_
#define KRN_CORE_BLOB_MEMORY_SIZE_INFO_H_

#include <cstdint>

#include "krn/core/blob.h"
#include "krn/core/common.h"
#include "krn/core/status.h"

namespace krni {

// A request for blob memory. One dim: element count of a linear buffer; two
// dims: width and height of an image whose texels hold four elements. The dim
// count selects the pool (1 linear, 2 image).
struct BlobMemorySizeInfo {
    DataType data_type = DATA_TYPE_FLOAT;
    DimsVector dims;
};

// Whether a blob's dims can be given memory: 0x3000 "blob dims is invaid" for
// a negative dim, 0x6000 "blob memory size overflow" for more than INT_MAX
// elements. Every path that sizes blob memory checks this first.
Status CheckBlobDims(const BlobDesc& desc);

// Bytes of a request; 0 for a dim count other than 1 or 2.
int64_t GetBlobMemoryBytesSize(BlobMemorySizeInfo& size_info);

// Whether memory given for the request `given` holds the request `need`: the
// same dim count, an image at least as wide and as high, and at least as many
// bytes.
bool BlobMemoryHolds(BlobMemorySizeInfo& given, BlobMemorySizeInfo& need);

// Linear request for a blob: the element count for its data format (4 and 2
// pad the channels to four and need at least four dims). A negative dim gives
// -1 and a count past INT_MAX gives INT_MAX: callers that plan or touch memory
// check the dims with DimsVectorUtils::CheckedCount first.
BlobMemorySizeInfo Calculate1DMemorySize(BlobDesc& desc);

// Image request for devices with image memory: width and height of the image.
// A negative dim, an unsupported dim count or format is logged and yields no
// dims; an extent past INT_MAX is given as INT_MAX.
BlobMemorySizeInfo Calculate2DCLImageMemorySize(BlobDesc& desc);

}  // namespace krni

#endif  // KRN_CORE_BLOB_MEMORY_SIZE_INFO_H_
