/*
 * Builds blobs in host memory and writes test values into them, so that a test can prepare its
 * data directly.
 */
#ifndef NIMBO_TESTS_KRN_CORE_HOST_BLOB_HELPER_H_
#define NIMBO_TESTS_KRN_CORE_HOST_BLOB_HELPER_H_

#include <memory>
#include <vector>

#include "krn/core/blob.h"
#include "krn/core/blob_int8.h"
#include "krn/utils/blob_data_utils.h"

namespace nimbo_test {

// A NAIVE blob that owns host memory for its dims.
inline std::unique_ptr<krni::Blob> MakeHostBlob(krni::DataType data_type, krni::DimsVector dims) {
    krni::BlobDesc desc;
    desc.device_type = krni::DEVICE_NAIVE;
    desc.data_type = data_type;
    desc.data_format = krni::DATA_FORMAT_NCHW;
    desc.dims = std::move(dims);
    return std::unique_ptr<krni::Blob>(new krni::Blob(desc, true));
}

template <typename T>
void FillBlob(krni::Blob* blob, const std::vector<T>& values) {
    // T must match the blob's data type, and the blob must hold at least values.size() elements.
    T* data = krni::BlobData<T>(blob);
    for (size_t i = 0; i < values.size(); ++i) {
        data[i] = values[i];
    }
}

}  // namespace nimbo_test

#endif  // NIMBO_TESTS_KRN_CORE_HOST_BLOB_HELPER_H_
