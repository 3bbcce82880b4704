#ifndef KRN_DEVICE_CPU_ACC_CPU_TENSOR_UTILS_H_
#define KRN_DEVICE_CPU_ACC_CPU_TENSOR_UTILS_H_

#include <cstdint>
#include <vector>

#include "krn/core/blob.h"
#include "krn/core/status.h"
#include "krn/device/cpu/cpu_layer_acc.h"

namespace krni {

// Steps shared by the CPU accelerations that move, index or pad tensors.

// Logs the message and returns it as a parameter error.
Status RefuseParam(const char* message);

// An acceleration whose Reshape has nothing to do, for a kernel that computes
// only the data types `computes` (of data_type) admits: the ComputesDataType
// the layer asks when the instance is made, so that Forward never refuses a
// type it let through.
#define DECLARE_CPU_TENSOR_ACC_COMPUTING(class_name, computes)                                         \
    class class_name : public CpuLayerAcc {                                                            \
    public:                                                                                            \
        bool ComputesDataType(DataType data_type) override { return computes; }                        \
        Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override { \
            return Status();                                                                           \
        }                                                                                              \
        Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;  \
    }

// The same, with output dims recomputed from input values in the folding run.
#define DECLARE_CPU_RUNTIME_SHAPE_ACC_COMPUTING(class_name, computes)                                                 \
    class class_name : public CpuLayerAcc {                                                                           \
    public:                                                                                                           \
        bool ComputesDataType(DataType data_type) override { return computes; }                                       \
        Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override {                \
            return Status();                                                                                          \
        }                                                                                                             \
        Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;                 \
        Status InferRuntimeOutputShape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override; \
    }

// The two for a kernel of every type its acceleration base computes.
#define DECLARE_CPU_TENSOR_ACC(class_name) \
    DECLARE_CPU_TENSOR_ACC_COMPUTING(class_name, CpuLayerAcc::ComputesDataType(data_type))
#define DECLARE_CPU_RUNTIME_SHAPE_ACC(class_name) \
    DECLARE_CPU_RUNTIME_SHAPE_ACC_COMPUTING(class_name, CpuLayerAcc::ComputesDataType(data_type))

// Bytes of one element of the blob's data type; 0 for a type without a size.
int ElementBytes(Blob* blob);

// Elements the blob's dims describe (1 for no dims), -1 when a dim is
// negative or the count passes INT_MAX.
int64_t ElementCount(Blob* blob);

// True when both blobs' data start at the same address.
bool SharesData(Blob* a, Blob* b);

// Copies `bytes` from input to output data unless they share memory.
void CopyUnlessShared(Blob* input, Blob* output, int64_t bytes);

// Input data for a kernel that cannot work in place: the input's own data,
// or a copy in `staged` when the output shares its memory.
const char* StagedInput(Blob* input, Blob* output, std::vector<char>* staged);

// 0x1000 "<name> input and output hold different element counts" unless both
// blobs hold the same, valid, count.
Status CheckSameCount(const char* name, Blob* input, Blob* output);

// The blob's elements as int32 values (ReadInts: int32 as they are, int64
// saturated); empty for other types and without values (HoldsValues).
std::vector<int> ReadIndexValues(Blob* blob);

// Calls fn with a value of the unsigned type of `bytes` width (1, 2, 4 or 8),
// so one generic lambda moves elements of any data type; false for other
// widths.
template <typename Fn>
bool DispatchByWidth(int bytes, Fn&& fn) {
    switch (bytes) {
        case 1:
            fn(uint8_t{});
            return true;
        case 2:
            fn(uint16_t{});
            return true;
        case 4:
            fn(uint32_t{});
            return true;
        case 8:
            fn(uint64_t{});
            return true;
        default:
            return false;
    }
}

// Row-major strides of dims in 64 bits: entry i is the product of the dims after i.
std::vector<int64_t> Strides64(const DimsVector& dims);

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_TENSOR_UTILS_H_
