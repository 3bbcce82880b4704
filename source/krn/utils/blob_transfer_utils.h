#ifndef KRN_UTILS_BLOB_TRANSFER_UTILS_H_
#define KRN_UTILS_BLOB_TRANSFER_UTILS_H_

#include <memory>

#include "krn/core/blob.h"
#include "krn/core/status.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

// Copies src into dst through the device of dst (CopyToDevice) or of src
// (CopyFromDevice); 0x9000 without that device. src's descriptor sizes the copy.
Status CopyToDevice(Blob* dst, Blob* src, void* command_queue);
Status CopyFromDevice(Blob* dst, Blob* src, void* command_queue);

// Copies a host blob into buffer, replacing the buffer when its size does not
// fit; the buffer takes the blob's data type and dims.
Status Blob2RawBuffer(Blob* blob, std::shared_ptr<RawBuffer>& buffer);
// Copies a buffer into blob, replacing the blob by a new host blob of the
// buffer's data type and dims when its dims or size differ. A blob of the
// buffer's dims and size keeps its data type.
Status RawBuffer2Blob(RawBuffer* buffer, std::shared_ptr<Blob>& blob);

}  // namespace krni

#endif  // KRN_UTILS_BLOB_TRANSFER_UTILS_H_
