#ifndef KRN_UTILS_BLOB_DUMP_UTILS_H_
#define KRN_UTILS_BLOB_DUMP_UTILS_H_

#include <string>

#include "krn/core/blob.h"
#include "krn/core/context.h"
#include "krn/core/status.h"

namespace krni {

// "<name>-dims-<d0>-<d1>..." with '/' and ':' of the name made '_'; at most
// 999 characters.
std::string BlobDescToString(BlobDesc desc);

// Writes the blob's values, one per line ("%.9f" floats, "%d" int32), into
// "<prefix>-<BlobDescToString>.txt" (at most 999 characters). Int8 blobs and
// blobs of other devices are converted to host floats (int32 stays int32)
// first, on the context's command queue; a null context uses none. Host half,
// bfloat16 and int64 blobs fail 0x2001 before a file is created.
Status DumpDeviceBlob(Blob* blob, Context* context, std::string prefix);

}  // namespace krni

#endif  // KRN_UTILS_BLOB_DUMP_UTILS_H_
