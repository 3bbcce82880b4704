#ifndef KRN_DEVICE_ARM_ACC_ARM_BINARY_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_BINARY_LAYER_ACC_H_

#include <vector>

#include "krn/device/arm/acc/arm_layer_acc.h"
#include "krn/device/arm/acc/compute/binary_function.h"
#include "krn/device/cpu/acc/cpu_broadcast_utils.h"
#include "krn/utils/raw_buffer.h"

namespace krni {

// Base of the two-operand element-wise accelerations (add, sub, mul, div,
// max, min, hard swish) on NC4HW4 float and bfloat16 data. The operands are
// the input blobs, or input 0 and the layer's constant (ordered by the
// param's weight_input_index), or input 0 twice for a single input. When the
// first or second operand holds the output's dims the direct path runs over
// four-channel groups; other shapes go through an unpacked scratch copy in
// the context's shared workspace. Operands past the second are folded into
// the output in place: op(op(x0, x1), x2).
class ArmBinaryLayerAcc : public ArmLayerAcc {
public:
    ~ArmBinaryLayerAcc() override;

    // Copies output 0's descriptor (the base reads it while loading constant
    // inputs), runs the base Init, packs the constant once for float and
    // bfloat16 outputs, then classifies the operands. 0x1000 "Error: param is
    // nil" without a MultidirBroadcastLayerParam; 0x3000 for operands that do
    // not broadcast to the output or a rank above 6; 0x4000 for a constant
    // whose values do not match its shape or are not float or half.
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;
    // Packs the constant again when its shape or the output's rank moved (a
    // constant stored without dims takes its shape from the input), then
    // re-classifies the current operands; the failures of Init.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

protected:
    // By output 0's data type: float and bfloat16 compute, int8 goes to
    // ExecInt8 for add only; anything else 0x3000. 0x6000 "arm workspace
    // allocation failed" when the general path's scratch cannot be had.
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // Float and bfloat16, which DoForward computes.
    bool DataTypeSupported(DataType data_type) override;
    // A constant input blob takes output 0's rank (leading 1s), device, data
    // type and format (when that is already resolved).
    Status ConfigBuffer2ArmBlobDesc(BlobDesc& desc) override;
    // The int8 path; base: nothing, OK.
    virtual Status ExecInt8(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);

    // Packs the resource's constant into const_operand_ (float NC4HW4 with
    // the constant's shape right-aligned to output 0's rank, bfloat16 when
    // output 0 is); kept while that aligned shape stays the same.
    Status allocateBufferParam(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);

    // Set by the concrete acceleration after a successful Init.
    ArmBinaryOpType op_type_ = BINARY_OP_ADD;
    // Hard-swish coefficients; 0 otherwise.
    float alpha_ = 0.0f;
    float beta_ = 0.0f;
    RawBuffer const_operand_;
    // The aligned constant shape const_operand_ is packed for.
    DimsVector packed_shape_;
    std::vector<void*> operand_ptrs_;
    // The dims each operand is packed by: an input's own, the constant's
    // aligned to the output's rank.
    std::vector<DimsVector> operand_shapes_;
    // operand_shapes_ with leading 1s up to the output's rank, made at
    // Reshape so that a forward allocates nothing.
    std::vector<DimsVector> aligned_shapes_;
    // 6 when any operand is general or packed otherwise than at the
    // output's rank, else the last operand's verdict; -1 before any operand
    // is classified.
    BroadcastType broadcast_type_ = BroadcastTypeNormal;
    BlobDesc output_desc_;

private:
    // The operand list of the current blobs: shapes and classification.
    Status BuildOperandShapes(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs);
    void BuildOperandPtrs(const std::vector<Blob*>& inputs);
    // Picks Exec<T, op_type_>.
    template <typename T>
    Status RunType(const std::vector<Blob*>& outputs);
    // The first two operands through the direct path when one of them holds
    // the output's dims, else the general path; the rest folded in place.
    template <typename T, ArmBinaryOpType op>
    Status Exec(const std::vector<Blob*>& outputs);
};

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_BINARY_LAYER_ACC_H_
