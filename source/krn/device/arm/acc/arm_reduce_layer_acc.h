#ifndef KRN_DEVICE_ARM_ACC_ARM_REDUCE_LAYER_ACC_H_
#define KRN_DEVICE_ARM_ACC_ARM_REDUCE_LAYER_ACC_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "krn/device/arm/acc/KRNVector.h"
#include "krn/device/arm/acc/arm_layer_acc.h"
#include "krn/utils/norm_statistics.h"

namespace krni {

// What a reduce layer computes, one axis at a time: the running value starts
// at the initial value, takes each value along the axis through Accumulate,
// and ends through Finish with n = the axis length. The four-lane and the
// scalar forms compute the same per lane. Stateless.
class arm_reduce_operator {
public:
    virtual ~arm_reduce_operator() = default;

    // Writes the initial value into count floats.
    virtual void FillInitial(float* data, int64_t count);
    // The initial value in every lane; base 0.
    virtual Float4 InitialVector();
    // Transform of every input value before the first axis is reduced (only
    // when HasPreparePass); base identity.
    virtual Float4 Prepare(const Float4& v);
    virtual float PrepareScalar(float v);
    virtual Float4 Accumulate(const Float4& acc, const Float4& v) = 0;
    virtual float AccumulateScalar(float acc, float v) = 0;
    // Base identity.
    virtual Float4 Finish(const Float4& acc, const Float4& n);
    virtual float FinishScalar(float acc, float n);
    // Base false.
    virtual bool HasPreparePass();
    // True: only the last axis finishes; base false.
    virtual bool FinishOnlyOnLastAxis();
    // True: each axis is reduced over v - m, m the axis maximum at the output
    // position (0 where that is infinite or NaN), and m is added after Finish
    // (keeps exponentials finite); base false.
    virtual bool ShiftsByAxisMaximum();
    // acc folded with count groups at src, src + stride, ..., each through
    // Prepare first when `prepare`, then less `shift`; base: a loop over
    // Accumulate.
    virtual Float4 AccumulateRun(Float4 acc, const float* src, int64_t count, int64_t stride, bool prepare,
                                 const Float4& shift);
    // The kind's result of a single value, taken where no axis is reduced
    // (an input of no dims); base the value itself.
    virtual float OneValue(float v);
    // True, and the reduction in *kind, for a kind whose float sums or
    // products may leave float's range where the rule's value is finite
    // (Sum, Mean, LogSum, L2, Prod): a group whose float result falls short
    // of the rule (RetakenGroups) is taken in double. Base false.
    virtual bool Retaken(RetakenReduction* kind);
};

// AccumulateRun with the operator's own Prepare and Accumulate called
// directly, so the loop compiles without a virtual call per value.
template <typename Derived>
class arm_reduce_operator_loop : public arm_reduce_operator {
public:
    Float4 AccumulateRun(Float4 acc, const float* src, int64_t count, int64_t stride, bool prepare,
                         const Float4& shift) override {
        Derived* self = static_cast<Derived*>(this);
        for (int64_t r = 0; r < count; ++r) {
            Float4 v = Float4::load(src + r * stride);
            if (prepare) v = self->Derived::Prepare(v);
            acc = self->Derived::Accumulate(acc, v - shift);
        }
        return acc;
    }
};

// Base of the reduce layers on NC4HW4 float blobs: reduces input 0 over the
// param's axes in their order, axes 0 and 2.. on whole four-lane groups (pad
// lanes reduced like channels), axis 1 folding the real channels of each
// pixel into lane 0 (lanes 1 to 3 hold the initial value); with no axis,
// each value through OneValue. Then writes the result in the output's own N,
// C, P packing (or NCHW order for a plain output). Input 0 is never written.
// Scratch: workspace slots 0 to 3.
class ArmReduceLayerAcc : public ArmLayerAcc {
public:
    ~ArmReduceLayerAcc() override;

    // The base's Init.
    Status Init(Context* context, LayerParam* param, LayerResource* resource, const std::vector<Blob*>& inputs,
                const std::vector<Blob*>& outputs) override;

protected:
    // The types DoForward computes (float): the layer refuses others, as
    // quantised int8, when the instance is made.
    bool DataTypeSupported(DataType data_type) override;
    // 0x1000 "Error: param is nil" without a reduce param; 0x3000 "ARM
    // Reduce: <type> is not supported" (logged) for a non-float input or
    // output; 0x1000 "Error: reduce axis is invalid" for an axis outside the
    // input's rank; 0x1000 "Error: reduce output dims do not hold the
    // result" when the output's element count differs from the reduced one.
    Status DoForward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

    // Set by each member's constructor.
    std::shared_ptr<arm_reduce_operator> op_;
};

// The ten members: each only creates its operator.
#define KRN_ARM_REDUCE_MEMBER(name)  \
    class name : public ArmReduceLayerAcc { \
    public:                          \
        name();                      \
        ~name() override;            \
    }

KRN_ARM_REDUCE_MEMBER(ArmReduceSumLayerAcc);
KRN_ARM_REDUCE_MEMBER(ArmReduceMeanLayerAcc);
KRN_ARM_REDUCE_MEMBER(ArmReduceMaxLayerAcc);
KRN_ARM_REDUCE_MEMBER(ArmReduceMinLayerAcc);
KRN_ARM_REDUCE_MEMBER(ArmReduceProdLayerAcc);
KRN_ARM_REDUCE_MEMBER(ArmReduceL1LayerAcc);
KRN_ARM_REDUCE_MEMBER(ArmReduceL2LayerAcc);
KRN_ARM_REDUCE_MEMBER(ArmReduceLogSumExpLayerAcc);
KRN_ARM_REDUCE_MEMBER(ArmReduceSumSquareLayerAcc);
KRN_ARM_REDUCE_MEMBER(ArmReduceLogSumLayerAcc);

#undef KRN_ARM_REDUCE_MEMBER

}  // namespace krni

#endif  // KRN_DEVICE_ARM_ACC_ARM_REDUCE_LAYER_ACC_H_
