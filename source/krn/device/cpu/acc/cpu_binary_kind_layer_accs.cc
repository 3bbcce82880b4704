// The ten broadcasting kinds of the binary frame: each picks its kernel by the
// data type of its output (of input 0 for the comparisons).
#include <climits>
#include <cstdint>

#include "krn/core/blob_int8.h"
#include "krn/core/macro.h"
#include "krn/interpreter/layer_param/int_scale_resource.h"
#include "krn/device/cpu/acc/cpu_binary_kernels.h"
#include "krn/device/cpu/acc/cpu_binary_op_layer_acc.h"
#include "krn/utils/blob_data_utils.h"

namespace krni {

namespace {

// The log format adds its own "Error: " prefix and the type number, while status_text reaches the
// caller exactly as given, so callers pass the two texts separately.
Status Unsupported(const char* log_text, const char* status_text, DataType type) {
    LOGE("Error: %s don't support data type: %d\n", log_text, type);
    return Status(KRNERR_MODEL_ERR, status_text);
}

// The output's type, or DATA_TYPE_AUTO (refused as unsupported) when the
// operands are of another type: the folds read them in the output's type.
DataType FoldType(const std::vector<Blob*>& inputs, Blob* output) {
    // Only input 0 is compared with the output. That is enough because Forward has already refused
    // input blobs whose types differ from input 0. Int32 inputs with a float output, for example,
    // give DATA_TYPE_AUTO, which matches no kernel branch in the callers.
    const DataType type = output->GetBlobDesc().data_type;
    return inputs[0]->GetBlobDesc().data_type == type ? type : DATA_TYPE_AUTO;
}

// int32 arithmetic wraps modulo 2^32 (done unsigned: signed overflow is undefined).
int WrapAdd(int a, int b) {
    // INT_MAX + 1 becomes 0x80000000 as unsigned and comes back as INT_MIN.
    return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
// SafeDiv also uses this for negation: 0 - INT_MIN wraps back to INT_MIN.
int WrapSub(int a, int b) {
    return static_cast<int>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
// Only the low 32 bits of the product survive: 65536 * 65536 is 2^32 and gives 0.
int WrapMul(int a, int b) {
    return static_cast<int>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
// Division that cannot trap: x / 0 is 0 and INT_MIN / -1 wraps to INT_MIN.
int SafeDiv(int a, int b) {
    // Both special divisors must be handled before the plain division below, which is undefined
    // for them in C++. Other quotients truncate toward zero, so -7 / 2 is -3.
    if (b == 0) return 0;
    if (b == -1) return WrapSub(0, a);
    return a / b;
}

// Scale (and zero-point) lists of a quantised int8 add or sub, each widened to
// one entry per channel when the kernel indexes by channel.
struct Int8Lists {
    // One list per blob, the inputs in order and the output last. These vectors own the storage
    // that scale_ptrs points into, so they must not be resized once the pointers are taken, and a
    // copy of the struct would still point into the original.
    std::vector<std::vector<float>> scales;
    // Same indexing as scales. The inner lists stay empty when zero points were not asked for.
    std::vector<std::vector<int8_t>> zero_points;
    std::vector<float*> scale_ptrs;
    std::vector<int8_t*> zero_point_ptrs;
    // Length of input 0's scale list, which decides whether one entry or one per channel is
    // prepared.
    int scale_count = 0;
};

// Copies a raw buffer into exactly `needed` entries, repeating a lone value. With needed = 3, a
// buffer of 1 value is repeated three times, one of 3 is copied, one of 4 loses its last value,
// and one of 0 or 2 is refused.
template <typename T>
bool Widen(const RawBuffer& buffer, int needed, std::vector<T>* out) {
    const int count = buffer.GetBytesSize() / static_cast<int>(sizeof(T));
    // An empty buffer is refused first, since even the repeated-value case reads data[0].
    if (count < 1 || (count != 1 && count < needed)) {
        return false;
    }
    const T* data = buffer.data<T>();
    out->resize(needed);
    for (int i = 0; i < needed; ++i) {
        (*out)[i] = data[count == 1 ? 0 : i];
    }
    return true;
}

// Blobs are the input blobs then the output. The kernels neither broadcast nor
// take a constant (its scales would be missing), so both are refused.
Status GatherInt8Lists(const char* name, const std::vector<Blob*>& inputs, size_t operand_count, Blob* output,
                       bool with_zero_points, Int8Lists* lists) {
    // The output's dims serve as the reference for every operand, and dims[1] is later read as the
    // channel count, hence the demand for at least two dims.
    const DimsVector& dims = output->GetBlobDesc().dims;
    // operand_count counts the gathered pointers, constant included. One blob plus a constant
    // gives 1 against 2 and is refused here, before any scale is looked up.
    bool ok                = inputs.size() == operand_count && dims.size() >= 2;
    for (Blob* blob : inputs) {
        ok = ok && blob->GetBlobDesc().dims == dims;
    }
    if (!ok) {
        LOGE("Error: %s int8 operands must be input blobs of the output's dims\n", name);
        return Status(KRNERR_MODEL_ERR, "Error: int8 operands must be input blobs of the output's dims");
    }
    // With the output appended, index inputs.size() is the output in every list built below; the
    // callers rely on that position.
    std::vector<Blob*> blobs = inputs;
    blobs.push_back(output);
    std::vector<IntScaleResource*> resources;
    for (Blob* blob : blobs) {
        // The cast gives null for a blob that is not a BlobInt8, so a plain blob and an int8 blob
        // without a resource end in the same refusal.
        auto* int8_blob = dynamic_cast<BlobInt8*>(blob);
        resources.push_back(int8_blob ? int8_blob->GetIntResource() : nullptr);
        if (!resources.back()) {
            LOGE("Error: %s int8 blob without scales\n", name);
            return Status(KRNERR_MODEL_ERR, "Error: int8 blob without scales");
        }
    }
    // Input 0 chooses the layout for all blobs. If it has 16 scales and dims[1] is 16, an output
    // with a single scale is widened to 16 copies, so the kernel can index every list by channel.
    lists->scale_count = resources[0]->scale_handle.GetBytesSize() / static_cast<int>(sizeof(float));
    const int needed   = lists->scale_count == 1 ? 1 : dims[1];
    // Both outer vectors get one slot per blob even when zero points are skipped, because the
    // pointer loop at the end indexes both.
    lists->scales.resize(blobs.size());
    lists->zero_points.resize(blobs.size());
    for (size_t i = 0; i < blobs.size(); ++i) {
        ok = ok && Widen(resources[i]->scale_handle, needed, &lists->scales[i]);
        if (with_zero_points) {
            ok = ok && Widen(resources[i]->zero_point_handle, needed, &lists->zero_points[i]);
        }
    }
    if (!ok) {
        LOGE("Error: %s int8 scale list shorter than the channel count\n", name);
        return Status(KRNERR_MODEL_ERR, "Error: int8 scale list shorter than the channel count");
    }
    // Pointers are taken only after all widening is done, since resizing a list can move its
    // storage. Without zero points the second pointer comes from an empty vector and must not be
    // dereferenced.
    for (size_t i = 0; i < blobs.size(); ++i) {
        lists->scale_ptrs.push_back(lists->scales[i].data());
        lists->zero_point_ptrs.push_back(lists->zero_points[i].data());
    }
    return Status();
}

}  // namespace

// Defines the class's Init and registers the class under the same layer type, so the type used to
// convert the constant cannot drift from the registered one. The registration has no semicolon
// here; each use supplies it.
#define DEFINE_CPU_BINARY_INIT(class_name, layer_type)                                                            \
    Status class_name::Init(Context* context, LayerParam* param, LayerResource* resource,                         \
                            const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) {                \
        return InitWithFloatConstant(layer_type, context, param, resource, inputs, outputs);                      \
    }                                                                                                             \
    REGISTER_CPU_ACC(class_name, layer_type)

DEFINE_CPU_BINARY_INIT(CpuAddLayerAcc, LAYER_ADD);
DEFINE_CPU_BINARY_INIT(CpuSubLayerAcc, LAYER_SUB);
DEFINE_CPU_BINARY_INIT(CpuMulLayerAcc, LAYER_MUL);
DEFINE_CPU_BINARY_INIT(CpuDivLayerAcc, LAYER_DIV);
DEFINE_CPU_BINARY_INIT(CpuMinLayerAcc, LAYER_MINIMUM);
DEFINE_CPU_BINARY_INIT(CpuMaxLayerAcc, LAYER_MAXIMUM);
DEFINE_CPU_BINARY_INIT(CpuSquaredDifferenceLayerAcc, LAYER_SQUARED_DIFFERENCE);
DEFINE_CPU_BINARY_INIT(CpuLessLayerAcc, LAYER_LESS);
DEFINE_CPU_BINARY_INIT(CpuGreaterLayerAcc, LAYER_GREATER);
DEFINE_CPU_BINARY_INIT(CpuAndLayerAcc, LAYER_AND);

#undef DEFINE_CPU_BINARY_INIT

// Float and int32 broadcast by the operand shapes. Int8 instead takes the quantised kernel, which
// is given no input shapes and so depends on GatherInt8Lists having proved them equal to the
// output's.
Status CpuAddLayerAcc::Calculate(const std::vector<Blob*>& inputs, const std::vector<void*>& input_ptrs,
                                 const std::vector<DimsVector>& input_shapes, Blob* output) {
    const DataType type = FoldType(inputs, output);
    void* out           = BlobData<void>(output);
    if (type == DATA_TYPE_FLOAT) {
        CPU_ADD(input_ptrs, input_shapes, out, output->GetBlobDesc().dims);
    } else if (type == DATA_TYPE_INT32) {
        CPU_ELEWISE_INT32(input_ptrs, input_shapes, out, output->GetBlobDesc().dims, WrapAdd);
    } else if (type == DATA_TYPE_INT8) {
        // The kernel receives bare pointers into this local, so it must stay alive until the call
        // returns.
        Int8Lists lists;
        RETURN_ON_NEQ(GatherInt8Lists("CpuAddLayerAcc", inputs, input_ptrs.size(), output, true, &lists), KRN_OK);
        const size_t n = inputs.size();
        // The first n pointers belong to the inputs and entry n to the output: with two inputs,
        // entries 0 and 1 are operands and entry 2 is the result.
        CPU_ADD_BIAS(input_ptrs, {lists.scale_ptrs.begin(), lists.scale_ptrs.begin() + n},
                     {lists.zero_point_ptrs.begin(), lists.zero_point_ptrs.begin() + n}, lists.scale_count, out,
                     lists.scale_ptrs[n], lists.zero_point_ptrs[n], output->GetBlobDesc().dims);
    } else {
        return Unsupported("CpuAddLayerAcc", "Error: CpuAddLayerAcc don't support data type", type);
    }
    return Status();
}

// Follows the same three branches as add, but operand order matters here: Forward has already
// placed a constant on the left or right by weight_input_index.
Status CpuSubLayerAcc::Calculate(const std::vector<Blob*>& inputs, const std::vector<void*>& input_ptrs,
                                 const std::vector<DimsVector>& input_shapes, Blob* output) {
    const DataType type = FoldType(inputs, output);
    void* out           = BlobData<void>(output);
    if (type == DATA_TYPE_FLOAT) {
        CPU_SUB(input_ptrs, input_shapes, out, output->GetBlobDesc().dims);
    } else if (type == DATA_TYPE_INT32) {
        CPU_ELEWISE_INT32(input_ptrs, input_shapes, out, output->GetBlobDesc().dims, WrapSub);
    } else if (type == DATA_TYPE_INT8) {
        // Quantised sub reads scales only, never zero points.
        Int8Lists lists;
        RETURN_ON_NEQ(GatherInt8Lists("CpuSubLayerAcc", inputs, input_ptrs.size(), output, false, &lists), KRN_OK);
        const size_t n = inputs.size();
        // Shares its name with the float kernel above; the scale lists in place of shapes select
        // this overload.
        CPU_SUB(input_ptrs, {lists.scale_ptrs.begin(), lists.scale_ptrs.begin() + n}, lists.scale_count, out,
                lists.scale_ptrs[n], output->GetBlobDesc().dims);
    } else {
        return Unsupported("CpuSubLayerAcc", "Error: CpuSubLayerAcc don't support data type", type);
    }
    return Status();
}

// There is no quantised branch, so int8 is refused along with every type other than float and
// int32.
Status CpuMulLayerAcc::Calculate(const std::vector<Blob*>& inputs, const std::vector<void*>& input_ptrs,
                                 const std::vector<DimsVector>& input_shapes, Blob* output) {
    const DataType type = FoldType(inputs, output);
    if (type == DATA_TYPE_FLOAT) {
        CPU_MUL(input_ptrs, input_shapes, BlobData<void>(output), output->GetBlobDesc().dims);
    } else if (type == DATA_TYPE_INT32) {
        CPU_ELEWISE_INT32(input_ptrs, input_shapes, BlobData<void>(output), output->GetBlobDesc().dims, WrapMul);
    } else {
        return Unsupported("CpuMulLayerAcc", "Error: CpuMulLayerAcc don't support data type", type);
    }
    return Status();
}

// Only the int32 branch goes through SafeDiv, because integer division by zero is undefined and
// can stop the process.
Status CpuDivLayerAcc::Calculate(const std::vector<Blob*>& inputs, const std::vector<void*>& input_ptrs,
                                 const std::vector<DimsVector>& input_shapes, Blob* output) {
    const DataType type = FoldType(inputs, output);
    if (type == DATA_TYPE_FLOAT) {
        CPU_DIV(input_ptrs, input_shapes, BlobData<void>(output), output->GetBlobDesc().dims);
    } else if (type == DATA_TYPE_INT32) {
        CPU_ELEWISE_INT32(input_ptrs, input_shapes, BlobData<void>(output), output->GetBlobDesc().dims, SafeDiv);
    } else {
        return Unsupported("CpuDivLayerAcc", "CpuDivLayerAcc don't support data type", type);
    }
    return Status();
}

// Min, max and squared difference: float only.
#define DEFINE_CPU_FLOAT_BINARY(class_name, kernel)                                                                \
    Status class_name::Calculate(const std::vector<Blob*>& inputs, const std::vector<void*>& input_ptrs,           \
                                 const std::vector<DimsVector>& input_shapes, Blob* output) {                      \
        const DataType type = FoldType(inputs, output);                                                     \
        if (type != DATA_TYPE_FLOAT) {                                                                             \
            return Unsupported(#class_name, "Error: " #class_name " don't support data type", type);               \
        }                                                                                                          \
        kernel(input_ptrs, input_shapes, BlobData<void>(output), output->GetBlobDesc().dims);                      \
        return Status();                                                                                           \
    }

// Each use expands to a complete function definition, so no semicolon follows. The type is checked
// before the kernel runs, leaving the output untouched on refusal.
DEFINE_CPU_FLOAT_BINARY(CpuMinLayerAcc, CPU_MIN)
DEFINE_CPU_FLOAT_BINARY(CpuMaxLayerAcc, CPU_MAX)
DEFINE_CPU_FLOAT_BINARY(CpuSquaredDifferenceLayerAcc, CPU_SQUARED_DIFFERENCE)

#undef DEFINE_CPU_FLOAT_BINARY

namespace {

// Less and greater on float, int32 or signed bytes (input 0's type); NaN
// compares false.
template <typename Cmp>
Status Compare(const char* name, const std::vector<Blob*>& inputs, const std::vector<void*>& input_ptrs,
               const std::vector<DimsVector>& input_shapes, Blob* output, Cmp cmp) {
    // Input 0's type is used because the result is a byte truth value, whatever the operands are;
    // FoldType would refuse a float comparison with an int8 output.
    const DataType type   = inputs[0]->GetBlobDesc().data_type;
    void* out             = BlobData<void>(output);
    const DimsVector dims = output->GetBlobDesc().dims;
    // Forward accepts two or more input blobs, so the limit to a pair has to be enforced here.
    if (input_ptrs.size() != 2) {
        LOGE("Error: %s compares exactly two operands\n", name);
        return Status(KRNERR_LAYER_ERR, "CpuBinaryLayerAcc invalid inputs count");
    }
    if (type == DATA_TYPE_FLOAT) {
        // The char return type turns the bool into 1 or 0, the byte stored per element.
        CPU_COMPARE<float>(input_ptrs, input_shapes, out, dims, [&](float a, float b) -> char { return cmp(a, b); });
    } else if (type == DATA_TYPE_INT32) {
        CPU_COMPARE<int>(input_ptrs, input_shapes, out, dims, [&](int a, int b) -> char { return cmp(a, b); });
    } else if (type == DATA_TYPE_INT8) {
        // int8_t keeps the values signed even where plain char is unsigned, so -1 < 1 holds.
        CPU_COMPARE<int8_t>(input_ptrs, input_shapes, out, dims,
                            [&](int8_t a, int8_t b) -> char { return cmp(a, b); });
    } else {
        LOGE("Error: %s don't support data type: %d\n", name, type);
        return Status(KRNERR_MODEL_ERR, std::string("Error: ") + name + " don't support data type");
    }
    return Status();
}

}  // namespace

// The generic lambda lets one comparison serve each element type that Compare instantiates.
Status CpuLessLayerAcc::Calculate(const std::vector<Blob*>& inputs, const std::vector<void*>& input_ptrs,
                                  const std::vector<DimsVector>& input_shapes, Blob* output) {
    return Compare("CpuLessLayerAcc", inputs, input_ptrs, input_shapes, output,
                   [](auto a, auto b) { return a < b; });
}

// Uses its own comparison rather than negating less, which would yield 1 for equal values and for
// NaN.
Status CpuGreaterLayerAcc::Calculate(const std::vector<Blob*>& inputs, const std::vector<void*>& input_ptrs,
                                     const std::vector<DimsVector>& input_shapes, Blob* output) {
    return Compare("CpuGreaterLayerAcc", inputs, input_ptrs, input_shapes, output,
                   [](auto a, auto b) { return a > b; });
}

Status CpuAndLayerAcc::Calculate(const std::vector<Blob*>& inputs, const std::vector<void*>& input_ptrs,
                                 const std::vector<DimsVector>& input_shapes, Blob* output) {
    // FoldType demands int8 on both sides, so the inputs must already be byte truth values as well
    // as the output.
    const DataType type = FoldType(inputs, output);
    if (type != DATA_TYPE_INT8) {
        return Unsupported("CpuAndLayerAcc", "Error: CpuAndLayerAcc don't support data type", type);
    }
    // Any nonzero byte counts as true and the result is 1 or 0. For 2 and 4 this gives 1, where a
    // bitwise and would give 0.
    CPU_ELEWISE_INT8(input_ptrs, input_shapes, BlobData<void>(output), output->GetBlobDesc().dims,
                     [](char a, char b) -> char { return a != 0 && b != 0; });
    return Status();
}

}  // namespace krni
