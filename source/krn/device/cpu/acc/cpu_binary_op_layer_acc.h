#ifndef KRN_DEVICE_CPU_ACC_CPU_BINARY_OP_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_BINARY_OP_LAYER_ACC_H_

#include <memory>
#include <vector>

#include "krn/device/cpu/cpu_layer_acc.h"

namespace krni {

// Frame of the broadcasting element-wise kinds: gathers the operands (the
// input blobs, or the single input blob and the layer's constant, ordered by
// weight_input_index) and hands them to the kind's Calculate.
class CpuBinaryOpLayerAcc : public CpuLayerAcc {
public:
    ~CpuBinaryOpLayerAcc() override;

    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // 0x1000 without a MultidirBroadcastLayerParam; 0x3000 "CpuBinaryLayerAcc
    // invalid inputs count" without operands, and for operands that cannot
    // broadcast to the output. Nothing is written on failure.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

    // Writes every element of output from the operands; `inputs` are the layer's
    // blobs (one fewer than the operands when the constant takes part). 0x4000
    // for a data type the kind does not serve.
    virtual Status Calculate(const std::vector<Blob*>& inputs, const std::vector<void*>& input_ptrs,
                             const std::vector<DimsVector>& input_shapes, Blob* output) = 0;

protected:
    // With a single input blob, converts a half constant to float (owned in
    // float_resource_) before the base Init.
    Status InitWithFloatConstant(LayerType type, Context* context, LayerParam* param, LayerResource* resource,
                                 const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);

    std::shared_ptr<LayerResource> float_resource_;
};

// The ten kinds; each one's Calculate picks the kernel by data type.
// `computes` (of data_type) is the ComputesDataType the layer asks when the
// instance is made: Calculate computes every type it lets through.
#define DECLARE_CPU_BINARY_ACC(class_name, computes)                                                                \
    class class_name : public CpuBinaryOpLayerAcc {                                                                 \
    public:                                                                                                         \
        bool ComputesDataType(DataType data_type) override { return computes; }                                     \
        Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs, \
                    const std::vector<Blob*>& outputs) override;                                                    \
        Status Calculate(const std::vector<Blob*>& inputs, const std::vector<void*>& input_ptrs,                    \
                         const std::vector<DimsVector>& input_shapes, Blob* output) override;                       \
    }

// Float, int32, and quantised int8 by its scales.
DECLARE_CPU_BINARY_ACC(CpuAddLayerAcc,
                       data_type == DATA_TYPE_FLOAT || data_type == DATA_TYPE_INT32 || data_type == DATA_TYPE_INT8);
DECLARE_CPU_BINARY_ACC(CpuSubLayerAcc,
                       data_type == DATA_TYPE_FLOAT || data_type == DATA_TYPE_INT32 || data_type == DATA_TYPE_INT8);
// Float and int32 (wrapping).
DECLARE_CPU_BINARY_ACC(CpuMulLayerAcc, data_type == DATA_TYPE_FLOAT || data_type == DATA_TYPE_INT32);
DECLARE_CPU_BINARY_ACC(CpuDivLayerAcc, data_type == DATA_TYPE_FLOAT || data_type == DATA_TYPE_INT32);
// Float only.
DECLARE_CPU_BINARY_ACC(CpuMinLayerAcc, data_type == DATA_TYPE_FLOAT);
DECLARE_CPU_BINARY_ACC(CpuMaxLayerAcc, data_type == DATA_TYPE_FLOAT);
DECLARE_CPU_BINARY_ACC(CpuSquaredDifferenceLayerAcc, data_type == DATA_TYPE_FLOAT);
// Compared as stored: float, int32 and int8.
DECLARE_CPU_BINARY_ACC(CpuLessLayerAcc,
                       data_type == DATA_TYPE_FLOAT || data_type == DATA_TYPE_INT32 || data_type == DATA_TYPE_INT8);
DECLARE_CPU_BINARY_ACC(CpuGreaterLayerAcc,
                       data_type == DATA_TYPE_FLOAT || data_type == DATA_TYPE_INT32 || data_type == DATA_TYPE_INT8);
// Truths: int8.
DECLARE_CPU_BINARY_ACC(CpuAndLayerAcc, data_type == DATA_TYPE_INT8);

#undef DECLARE_CPU_BINARY_ACC

// Equal (one byte per element) and Where (x, y, byte condition): all operands
// are input blobs.
class CpuEqualLayerAcc : public CpuLayerAcc {
public:
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

class CpuWhereLayerAcc : public CpuLayerAcc {
public:
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
};

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_BINARY_OP_LAYER_ACC_H_
