/*
 * Turns blob descriptions into memory requests, and requests into bytes. A linear request carries
 * one extent, the element count after padding; an image request carries two, counted in texels of
 * four elements, and the number of extents tells the byte calculation which kind it has. Extents
 * are multiplied in 64 bits and narrowed to int with saturation when stored. Dims are checked for
 * negatives before any rounding.
 */
#include "krn/core/blob_memory_size_info.h"

#include <climits>
#include <cstdint>

#include "krn/core/macro.h"
#include "krn/utils/data_type_utils.h"
#include "krn/utils/dims_vector_utils.h"

namespace krni {

namespace {

// Rounds up for x >= 0: 5 and 8 both give 2. A negative such as -2 gives 0, which would hide a bad
// dim, so callers check first. They pass int64_t, so adding 3 cannot overflow for a dim near
// INT_MAX.
template <typename T>
T UpDiv4(T x) {
    return (x + 3) / 4;
}

// Dims past the end read as 1.
int64_t DimAt(const DimsVector& dims, size_t index) {
    return index < dims.size() ? dims[index] : 1;
}

}  // namespace

// A 10x6 image of 4-byte elements takes 60 * 4 * 4 = 960 bytes.
int64_t GetBlobMemoryBytesSize(BlobMemorySizeInfo& size_info) {
    const int64_t element_size = DataTypeUtils::GetBytesSize(size_info.data_type);
    if (size_info.dims.size() == 2) {
        // At most 2^62 * 4 * 8 in magnitude: past int64 for absurd images, so saturate.
        const int64_t texels = static_cast<int64_t>(size_info.dims[0]) * size_info.dims[1];
        int64_t bytes = 0;
        if (__builtin_mul_overflow(texels, 4 * element_size, &bytes)) {
            // The signs of the factors give the sign of the exact product, and so the limit to
            // saturate to.
            return (texels < 0) != (element_size < 0) ? INT64_MIN : INT64_MAX;
        }
        return bytes;
    }
    if (size_info.dims.size() == 1) {
        return static_cast<int64_t>(size_info.dims[0]) * element_size;
    }
    return 0;
}

// Comparing dim counts first makes the indexing valid. A 20x5 image does not hold a 10x10 one of
// equal bytes, as 10 > 5; linear requests compare by bytes alone, so their data types may differ.
bool BlobMemoryHolds(BlobMemorySizeInfo& given, BlobMemorySizeInfo& need) {
    return need.dims.size() == given.dims.size() &&
           // An image must fit in width and in height, not only in bytes.
           (need.dims.size() != 2 || (need.dims[0] <= given.dims[0] && need.dims[1] <= given.dims[1])) &&
           GetBlobMemoryBytesSize(need) <= GetBlobMemoryBytesSize(given);
}

Status CheckBlobDims(const BlobDesc& desc) {
    const int64_t count = DimsVectorUtils::CheckedCount(desc.dims);
    if (count < 0) {
        return Status(KRNERR_LAYER_ERR, "blob dims is invaid");
    }
    if (count > INT_MAX) {
        return Status(KRNERR_INST_ERR, "blob memory size overflow");
    }
    return Status();
}

BlobMemorySizeInfo Calculate1DMemorySize(BlobDesc& desc) {
    BlobMemorySizeInfo info;
    info.data_type = desc.data_type;
    const DimsVector& dims = desc.dims;
    // Checked before any padding: a negative dim must not round up into a
    // plausible size, and no product may wrap into a small request.
    int64_t count = DimsVectorUtils::CheckedCount(dims);
    // A negative, zero or oversized count skips the padding and goes to SaturateCast as it is.
    if (count > 0 && count <= INT_MAX && dims.size() >= 4) {
        if (desc.data_format == DATA_FORMAT_NC4HW4) {
            // Dims {2, 3, 5, 7} hold 210 elements; padding 3 to 4 gives 2 * 5 * 4 * 7 = 280.
            count = DimsVectorUtils::CheckedProduct({dims[0], dims[2], UpDiv4(int64_t(dims[1])) * 4, dims[3]});
        } else if (desc.data_format == DATA_FORMAT_NHWC4) {
            // Dims {1, 3, 5, 7} give 1 * 1 * 16 * 9 = 144, as 5 * 7 = 35 rounds up to 9 groups of
            // four.
            count = DimsVectorUtils::CheckedProduct(
                {dims[0], UpDiv4(int64_t(dims[1])), 16, UpDiv4(int64_t(dims[2]) * dims[3])});
        }
    }
    info.dims.push_back(DataTypeUtils::SaturateCast(count));
    return info;
}

BlobMemorySizeInfo Calculate2DCLImageMemorySize(BlobDesc& desc) {
    BlobMemorySizeInfo info;
    info.data_type = desc.data_type;
    const DimsVector& dims = desc.dims;
    if (DimsVectorUtils::CheckedCount(dims) < 0) {
        LOGE("KRN Blob has a negative dim\n");
        return info;
    }
    int64_t width = 0;
    int64_t height = 0;
    if (desc.data_format == 8 || desc.data_format == DATA_FORMAT_AUTO) {
        if (dims.size() <= 4) {
            // Dims {2, 6, 10, 12} give width 12 * 2 = 24 and height 2 * 10 = 20. Shorter dims work
            // through DimAt: {2, 6} gives 2 by 2.
            width = DimsVectorUtils::CheckedProduct({DimAt(dims, 3), UpDiv4(DimAt(dims, 1))});
            height = DimsVectorUtils::CheckedProduct({DimAt(dims, 0), DimAt(dims, 2)});
        } else if (dims.size() == 5) {
            // The extra dim goes into the height: {1, 8, 2, 3, 5} gives width 5 * 2 = 10 and
            // height 1 * 2 * 3 = 6. With six dims the last one multiplies the width.
            width = DimsVectorUtils::CheckedProduct({dims[4], UpDiv4(int64_t(dims[1]))});
            height = DimsVectorUtils::CheckedProduct({dims[0], dims[2], dims[3]});
        } else if (dims.size() == 6) {
            width = DimsVectorUtils::CheckedProduct({dims[4], UpDiv4(int64_t(dims[1])), dims[5]});
            height = DimsVectorUtils::CheckedProduct({dims[0], dims[2], dims[3]});
        } else {
            LOGE("KRN Blob not support dims(%d)\n", static_cast<int>(dims.size()));
            return info;
        }
    } else if (desc.data_format == 1000) {
        // Here dim 2 is packed by four: {2, 3, 10} gives width 3 and height 6.
        width = UpDiv4(DimAt(dims, 2));
        height = DimsVectorUtils::CheckedProduct({DimAt(dims, 0), DimAt(dims, 1)});
    } else {
        LOGE("KRN Blob format(%d) not support on CLImage\n", static_cast<int>(desc.data_format));
        return info;
    }
    info.dims = {DataTypeUtils::SaturateCast(width), DataTypeUtils::SaturateCast(height)};
    return info;
}

}  // namespace krni
