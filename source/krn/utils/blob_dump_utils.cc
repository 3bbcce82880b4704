/*
 * Dumps a blob's values as text, one per line, under a file name built from a prefix and the
 * blob's descriptor. Host floats and int32 values are read in place from the blob's handle, while
 * int8 and device blobs first pass through a BlobConverter into a host Mat. Both routes end in one
 * data pointer, which a single print loop reads as four-byte elements.
 */
#include "krn/utils/blob_dump_utils.h"

#include <cstdint>
#include <cstdio>

#include "krn/core/blob_converter.h"
#include "krn/core/macro.h"
#include "krn/core/mat.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

// Formats "%s-%s" and the like into the 1000-byte buffer the names are cut to.
template <typename... Args>
std::string FormatName(const char* format, Args... args) {
    char buffer[1000];
    std::snprintf(buffer, sizeof(buffer), format, args...);
    return buffer;
}

}  // namespace

// The name becomes part of a file path, where a slash would be taken for a directory. A blob
// "conv/1:0" of dims 1, 3 gives "conv_1_0-dims-1-3".
std::string BlobDescToString(BlobDesc desc) {
    std::string name = desc.name;
    for (char& ch : name) {
        if (ch == '/' || ch == ':') {
            ch = '_';
        }
    }
    std::string dims = "dims";
    for (int dim : desc.dims) {
        dims += "-" + std::to_string(dim);
    }
    return FormatName("%s-%s", name.c_str(), dims.c_str());
}

Status DumpDeviceBlob(Blob* blob, Context* context, std::string prefix) {
    CHECK_PARAM_NULL(blob);
    void* command_queue = nullptr;
    if (context) {
        context->GetCommandQueue(&command_queue);
    }
    BlobDesc desc = blob->GetBlobDesc();
    const bool is_int32 = desc.data_type == DATA_TYPE_INT32;
    const bool convert = desc.data_type == DATA_TYPE_INT8 || desc.device_type != DEVICE_NAIVE;
    // What gets written: int32 (and the unnamed four-byte type 6) as "%d", the rest as floats.
    const bool as_int = is_int32 || (!convert && static_cast<int>(desc.data_type) == 6);
    // Only blobs read in place are checked here; for a converted blob the converter's own status
    // decides.
    if (!convert && !as_int && desc.data_type != DATA_TYPE_FLOAT) {
        LOGE("unsupport data type to dump: %d\n", static_cast<int>(desc.data_type));
        return Status(KRNERR_NOT_IMPLEMENTED, "unsupport data type to dump");
    }

    // Declared outside the branch because data points into its memory until the last value is
    // printed.
    Mat host_mat;
    const void* data = nullptr;
    if (convert) {
        host_mat = Mat(DEVICE_NAIVE, is_int32 ? NC_INT32 : NCHW_FLOAT, desc.dims);
        if (host_mat.GetData()) {
            MatConvertParam param;
            BlobConverter converter(blob);
            Status status = converter.ConvertToMat(host_mat, param, command_queue);
            if (status != KRN_OK) {
                LOGE("output blob_converter failed (%s)\n", status.description().c_str());
                return status;
            }
        }
        data = host_mat.GetData();
    } else {
        BlobHandle handle = blob->GetHandle();
        data = handle.base ? static_cast<const char*>(handle.base) + handle.bytes_offset : nullptr;
    }
    // A blob without data counts as success, so an OK status does not prove that a file was
    // written.
    if (!data) {
        return Status();
    }

    const std::string path = FormatName("%s-%s.txt", prefix.c_str(), BlobDescToString(desc).c_str());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return Status(KRNERR_OPEN_FILE, "open file error");
    }
    const int count = DimsVectorUtils::Count(desc.dims);
    for (int i = 0; i < count; ++i) {
        if (as_int) {
            std::fprintf(file, "%d\n", static_cast<const int32_t*>(data)[i]);
        } else {
            // With nine fixed decimals, magnitudes below 5e-10 print as zero.
            std::fprintf(file, "%.9f\n", static_cast<const float*>(data)[i]);
        }
    }
    std::fclose(file);
    return Status();
}

}  // namespace krni
