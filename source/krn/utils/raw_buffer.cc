/*
 * Keeps tensor bytes in a reference-counted block and converts them between float, half and BFP16.
 * A copied RawBuffer shares its block, so writes through buffer() or data() show in the other
 * copies, while Permute moves to a block of its own. The conversions on buffers check size and
 * type, allocate a result and hand the values to the array routines, which use vImage for half and
 * an element loop for BFP16.
 */
#include "krn/utils/raw_buffer.h"

#include <cstdlib>
#include <cstring>

#include "krn/core/macro.h"
#include "krn/utils/bfp16.h"
#include "krn/utils/data_type_utils.h"
#include "platform/accelerate/vimage.h"

namespace krni {

namespace {

// source must hold bytes_size bytes; without one the block is zeroed. The custom deleter makes
// sure the array is released with delete[].
std::shared_ptr<char> NewBytes(int bytes_size, const char* source) {
    if (bytes_size <= 0) {
        return nullptr;
    }
    std::shared_ptr<char> bytes(new char[bytes_size], [](char* p) { delete[] p; });
    if (source) {
        std::memcpy(bytes.get(), source, bytes_size);
    } else {
        std::memset(bytes.get(), 0, bytes_size);
    }
    return bytes;
}

}  // namespace

RawBuffer::RawBuffer() = default;

RawBuffer::RawBuffer(int bytes_size) : bytes_(NewBytes(bytes_size, nullptr)), bytes_size_(bytes_size) {}

RawBuffer::RawBuffer(int bytes_size, char* source) : bytes_(NewBytes(bytes_size, source)), bytes_size_(bytes_size) {}

RawBuffer::RawBuffer(int bytes_size, DimsVector dims) : RawBuffer(bytes_size) { dims_ = std::move(dims); }

RawBuffer::RawBuffer(int bytes_size, char* source, DimsVector dims) : RawBuffer(bytes_size, source) {
    dims_ = std::move(dims);
}

RawBuffer::RawBuffer(int bytes_size, int alignment) : bytes_size_(bytes_size) {
    if (bytes_size > 0) {
        char* p = static_cast<char*>(aligned_malloc(bytes_size, alignment));
        if (p) {
            std::memset(p, 0, bytes_size);
            // The deleter has to be aligned_free, because p is not the address malloc returned.
            bytes_.reset(p, [](char* q) { aligned_free(q); });
        }
    }
}

// The argument is already a copy that holds its own reference, so assigning a buffer to itself
// keeps its bytes.
RawBuffer& RawBuffer::operator=(RawBuffer other) {
    bytes_      = std::move(other.bytes_);
    bytes_size_ = other.bytes_size_;
    data_type_  = other.data_type_;
    dims_       = std::move(other.dims_);
    return *this;
}

void RawBuffer::buffer(char* source, int length) {
    if (length > bytes_size_ || length < 0) {
        return;
    }
    if (!bytes_) {
        if (bytes_size_ <= 0) {
            return;
        }
        bytes_.reset(new char[bytes_size_], [](char* p) { delete[] p; });
    }
    if (length > 0) {
        std::memcpy(bytes_.get(), source, length);
    }
}

int RawBuffer::GetDataCount() const {
    const int elem_size = DataTypeUtils::GetBytesSize(data_type_);
    // A remainder is dropped: 10 bytes of a 4-byte type count as 2.
    return elem_size > 0 ? bytes_size_ / elem_size : 0;
}

// The fit test divides instead of forming outer * inner, which could overflow: 24 bytes of 4-byte
// elements with outer 2 allow inner up to 3. dims_ stays as it was.
void RawBuffer::Permute(size_t outer, size_t inner) {
    const int elem_size = DataTypeUtils::GetBytesSize(data_type_);
    if (elem_size <= 0 || !bytes_) {
        return;
    }
    // A shape that does not fit the bytes would read past them: refuse it.
    if (outer != 0 && inner > static_cast<size_t>(bytes_size_) / elem_size / outer) {
        LOGE("RawBuffer::Permute %zu x %zu exceeds %d bytes\n", outer, inner, bytes_size_);
        return;
    }
    // Starts zeroed, so bytes past the outer * inner elements come out as 0 rather than being
    // carried over.
    std::shared_ptr<char> permuted = NewBytes(bytes_size_, nullptr);
    const char* src                = bytes_.get();
    char* dst                      = permuted.get();
    for (size_t i = 0; i < outer; ++i) {
        for (size_t j = 0; j < inner; ++j) {
            // Element (i, j) moves to (j, i): in a 2 x 3 matrix, index 3 is row 1, column 0 and
            // goes to index 1.
            std::memcpy(dst + (j * outer + i) * elem_size, src + (i * inner + j) * elem_size, elem_size);
        }
    }
    bytes_ = std::move(permuted);
}

void* aligned_malloc(size_t size, size_t alignment) {
    const size_t extra = alignment + 7;
    char* raw          = static_cast<char*>(std::malloc(size + extra));
    if (!raw) {
        return nullptr;
    }
    // Rounding raw + alignment + 7 down leaves at least 8 bytes before the result and stays within
    // the extra bytes. For alignment 16, raw 4104 gives 4127, rounded to 4112, exactly 8 bytes on.
    // The mask works only for a power of two.
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(raw) + extra) & ~(uintptr_t)(alignment - 1);
    char* result            = reinterpret_cast<char*>(aligned);
    std::memcpy(result - sizeof(void*), &raw, sizeof(void*));
    return result;
}

// Takes only null or a pointer from aligned_malloc, since it reads the stored address just before
// p.
void aligned_free(void* p) {
    if (!p) {
        return;
    }
    void* raw;
    std::memcpy(&raw, static_cast<char*>(p) - sizeof(void*), sizeof(void*));
    std::free(raw);
}

RawBuffer ConvertHalfHandle(RawBuffer& buffer) {
    if (buffer.GetBytesSize() <= 0 || buffer.GetDataType() != DATA_TYPE_HALF) {
        return buffer;
    }
    const int count = buffer.GetDataCount();
    RawBuffer result(count * 4);
    ConvertFromHalfToFloat(buffer.data<void>(), result.data<float>(), count);
    return result;
}

RawBuffer ConvertFloatToFP16(RawBuffer& buffer) {
    if (buffer.GetBytesSize() <= 0 || buffer.GetDataType() != DATA_TYPE_FLOAT) {
        return buffer;
    }
    const int count = buffer.GetDataCount();
    RawBuffer result(count * 2);
    // Without this the result would count as float, and GetDataCount would report half the
    // elements.
    result.SetDataType(DATA_TYPE_HALF);
    ConvertFromFloatToHalf(buffer.data<float>(), result.data<void>(), count);
    return result;
}

RawBuffer ConvertFloatToBFP16(RawBuffer& buffer) {
    if (buffer.GetBytesSize() <= 0 || buffer.GetDataType() != DATA_TYPE_FLOAT) {
        return buffer;
    }
    const int count = buffer.GetDataCount();
    RawBuffer result(count * 2);
    result.SetDataType(DATA_TYPE_BFP16);
    ConvertFromFloatToBFP16(buffer.data<float>(), result.data<void>(), count);
    return result;
}

// Goes through float in two steps. The type test here matters: without it a float buffer would
// pass through ConvertHalfHandle unchanged and be converted by the second step.
RawBuffer ConvertHalfToBFP16(RawBuffer& buffer) {
    if (buffer.GetBytesSize() <= 0 || buffer.GetDataType() != DATA_TYPE_HALF) {
        return buffer;
    }
    RawBuffer widened = ConvertHalfHandle(buffer);
    return ConvertFloatToBFP16(widened);
}

// The values are copied even for a float buffer, so the caller can change them without touching
// the shared bytes.
std::shared_ptr<float> GetFloatFromRawBuffer(RawBuffer& buffer) {
    const int bytes_size = buffer.GetBytesSize();
    if (bytes_size <= 0) {
        return nullptr;
    }
    const DataType type = buffer.GetDataType();
    if (type == DATA_TYPE_FLOAT) {
        const int count = bytes_size / 4;
        std::shared_ptr<float> values(new float[count], [](float* p) { delete[] p; });
        std::memcpy(values.get(), buffer.data<char>(), count * sizeof(float));
        return values;
    }
    if (type == DATA_TYPE_HALF) {
        const int count = bytes_size / 2;
        std::shared_ptr<float> values(new float[count], [](float* p) { delete[] p; });
        ConvertFromHalfToFloat(buffer.data<void>(), values.get(), count);
        return values;
    }
    if (type == DATA_TYPE_INT8) {
        LOGE("Not support INT8 raw buffer\n");
    }
    return nullptr;
}

int ConvertFromFloatToHalf(float* source, void* destination, int count) {
    // vImage works on images, so the array is passed as one row of count pixels, 4 bytes each in
    // and 2 out.
    vImage_Buffer src = {source, 1, static_cast<vImagePixelCount>(count), static_cast<size_t>(count) * 4};
    vImage_Buffer dst = {destination, 1, static_cast<vImagePixelCount>(count), static_cast<size_t>(count) * 2};
    if (vImageConvert_PlanarFtoPlanar16F(&src, &dst, kvImageNoFlags) != kvImageNoError) {
        LOGE("vImageConvert_PlanarFtoPlanar16F error\n");
        return -1;
    }
    return 0;
}

int ConvertFromHalfToFloat(void* source, float* destination, int count) {
    vImage_Buffer src = {source, 1, static_cast<vImagePixelCount>(count), static_cast<size_t>(count) * 2};
    vImage_Buffer dst = {destination, 1, static_cast<vImagePixelCount>(count), static_cast<size_t>(count) * 4};
    if (vImageConvert_Planar16FtoPlanarF(&src, &dst, kvImageNoFlags) != kvImageNoError) {
        LOGE("vImageConvert_Planar16FtoPlanarF error\n");
        return -1;
    }
    return 0;
}

// Narrows one element at a time through bfp16_struct's conversion from float; this routine has no
// failure return.
int ConvertFromFloatToBFP16(float* source, void* destination, int count) {
    bfp16_struct* dst = static_cast<bfp16_struct*>(destination);
    for (int i = 0; i < count; ++i) {
        dst[i] = bfp16_struct(source[i]);
    }
    return 0;
}

int ConvertFromBFP16ToFloat(void* source, float* destination, int count) {
    const bfp16_struct* src = static_cast<const bfp16_struct*>(source);
    for (int i = 0; i < count; ++i) {
        destination[i] = static_cast<float>(src[i]);
    }
    return 0;
}

}  // namespace krni
