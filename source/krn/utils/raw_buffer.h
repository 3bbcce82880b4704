#ifndef KRN_UTILS_RAW_BUFFER_H_
#define KRN_UTILS_RAW_BUFFER_H_

#include <cstddef>
#include <memory>

#include "krn/core/common.h"

namespace krni {

// Bytes of a weight, bias, scale or constant tensor with its element type and,
// when the model gave them, its dims. Copies share one block of bytes.
class RawBuffer {
public:
    RawBuffer();
    // A positive size allocates zeroed bytes; the size is stored as given.
    explicit RawBuffer(int bytes_size);
    RawBuffer(int bytes_size, char* source);
    RawBuffer(int bytes_size, DimsVector dims);
    RawBuffer(int bytes_size, char* source, DimsVector dims);
    // Zeroed bytes aligned to `alignment` (a power of two).
    RawBuffer(int bytes_size, int alignment);

    RawBuffer(const RawBuffer& other) = default;
    RawBuffer& operator=(RawBuffer other);

    // Copies `length` bytes in; nothing happens when length exceeds the size.
    void buffer(char* source, int length);

    void SetDataType(DataType data_type) { data_type_ = data_type; }
    DataType GetDataType() const { return data_type_; }
    int GetBytesSize() const { return bytes_size_; }
    // bytes_size / element size; 0 when the element size is not positive.
    int GetDataCount() const;

    void SetBufferDims(DimsVector dims) { dims_ = std::move(dims); }
    DimsVector GetBufferDims() const { return dims_; }

    // Transposes an outer x inner row-major matrix into a fresh block owned by
    // this buffer only; other copies keep the old bytes.
    void Permute(size_t outer, size_t inner);

    template <typename T>
    T* data() const {
        return reinterpret_cast<T*>(bytes_.get());
    }

private:
    std::shared_ptr<char> bytes_;
    int bytes_size_      = 0;
    DataType data_type_  = DATA_TYPE_FLOAT;
    DimsVector dims_;
};

// malloc-backed aligned block; the allocator's own pointer sits in the eight
// bytes before the returned address.
void* aligned_malloc(size_t size, size_t alignment);
void aligned_free(void* p);

// Conversions return a new buffer, or a sharing copy when the input does not
// qualify (empty, or not of the source type). Results carry no dims.
RawBuffer ConvertHalfHandle(RawBuffer& buffer);
RawBuffer ConvertFloatToFP16(RawBuffer& buffer);
RawBuffer ConvertFloatToBFP16(RawBuffer& buffer);
RawBuffer ConvertHalfToBFP16(RawBuffer& buffer);

// New float array of a float or half buffer's values; null otherwise.
std::shared_ptr<float> GetFloatFromRawBuffer(RawBuffer& buffer);

// Array conversions; 0 on success, -1 when the platform routine fails.
int ConvertFromFloatToHalf(float* source, void* destination, int count);
int ConvertFromHalfToFloat(void* source, float* destination, int count);
int ConvertFromFloatToBFP16(float* source, void* destination, int count);
int ConvertFromBFP16ToFloat(void* source, float* destination, int count);

}  // namespace krni

#endif  // KRN_UTILS_RAW_BUFFER_H_
