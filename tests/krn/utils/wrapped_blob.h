#ifndef TESTS_KRN_UTILS_WRAPPED_BLOB_H_
#define TESTS_KRN_UTILS_WRAPPED_BLOB_H_

#include <cstdint>
#include <memory>

#include "krn/core/blob.h"

namespace krni {

// A blob over test-owned memory whose data starts bytes_offset bytes after
// base, as blobs sharing one block do.
inline std::unique_ptr<Blob> WrapBlob(void* base, DimsVector dims, uint64_t bytes_offset = 0,
                                      DataType data_type = DATA_TYPE_FLOAT) {
    BlobDesc desc;
    desc.data_type = data_type;
    desc.data_format = DATA_FORMAT_NCHW;
    desc.dims = std::move(dims);
    BlobHandle handle;
    handle.base = base;
    handle.bytes_offset = bytes_offset;
    return std::make_unique<Blob>(desc, handle);
}

}  // namespace krni

#endif  // TESTS_KRN_UTILS_WRAPPED_BLOB_H_
