#ifndef KRN_DEVICE_CPU_ACC_CPU_REDUCE_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_REDUCE_LAYER_ACC_H_

#include <tuple>
#include <vector>

#include "krn/device/cpu/cpu_layer_acc.h"

namespace krni {

struct ReduceLayerParam;

// (outer_dim, channels, inner_dim) of one reduction step.
typedef std::tuple<int, int, int> ReduceStep;

// One step per axis in ascending order; each later step sees the earlier
// reduced axes as extent 1. Always OK.
Status CalculateReduceDims(Blob* input, ReduceLayerParam* param, std::vector<ReduceStep>& steps);

// Frame of the reductions (float and int32): a pre-pass over every input
// value, one CalculateReduce per step into a zero-filled buffer, a post-pass
// over every output value. Float data takes the steps of
// CalculateReduceDims; int32 data one step over all its reduced axes, moved
// after the kept ones, so that no step truncates what the next one reads; a
// kind whose int32 result is no wrapping sum (a mean, a root, a log) sums its
// values exactly and converts once.
class CpuReduceLayerAcc : public CpuLayerAcc {
public:
    ~CpuReduceLayerAcc() override;

    // Float and int32, which Forward computes: the layer refuses others
    // (quantised int8) when the instance is made.
    bool ComputesDataType(DataType data_type) override {
        return data_type == DATA_TYPE_FLOAT || data_type == DATA_TYPE_INT32;
    }

    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // 0x3000 without inputs; 0x4000 without a ReduceLayerParam, and "Error:
    // CpuReduceLayerAcc layer acc dont support datatype" for an output other
    // than float or int32 (or an input of another type); 0x1000 for an axis
    // outside the input's rank or output dims that do not hold the result.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

    // Defaults copy count values.
    virtual Status PreCalculateReduce(float* dst, float* src, int count);
    virtual Status PreCalculateReduce(int* dst, int* src, int count);
    virtual Status PostCalculateReduce(float* dst, float* src, int count);
    virtual Status PostCalculateReduce(int* dst, int* src, int count);
    // Reads input[(o * channels + c) * inner_dim + i] into output[o * inner_dim + i].
    virtual Status CalculateReduce(float* output, float* input, int outer_dim, int channels, int inner_dim) = 0;
    virtual Status CalculateReduce(int* output, int* input, int outer_dim, int channels, int inner_dim)     = 0;

private:
    template <typename T>
    void Process(Blob* input, Blob* output, const std::vector<ReduceStep>& steps);
};

// A kind: the frame with the hooks of Op (see cpu_reduce_layer_acc.cc).
template <typename Op>
class CpuReduceKindLayerAcc : public CpuReduceLayerAcc {
public:
    // The frame's; then, of a kind whose float sums or products may leave
    // float's range where the rule's value is finite (Sum, LogSum, L2,
    // Prod; Mean, whose quotients fall below it), each float result that
    // falls short of the rule (RetakenGroups) is taken in double.
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    Status PreCalculateReduce(float* dst, float* src, int count) override;
    Status PreCalculateReduce(int* dst, int* src, int count) override;
    Status PostCalculateReduce(float* dst, float* src, int count) override;
    Status PostCalculateReduce(int* dst, int* src, int count) override;
    Status CalculateReduce(float* output, float* input, int outer_dim, int channels, int inner_dim) override;
    Status CalculateReduce(int* output, int* input, int outer_dim, int channels, int inner_dim) override;
};

struct ReduceSumOp;
struct ReduceMeanOp;
struct ReduceMaxOp;
struct ReduceMinOp;
struct ReduceProdOp;
struct ReduceL1Op;
struct ReduceSumSquareOp;
struct ReduceL2Op;
struct ReduceLogSumOp;
struct ReduceLogSumExpOp;

class CpuReduceSumLayerAcc : public CpuReduceKindLayerAcc<ReduceSumOp> {};
class CpuReduceMeanLayerAcc : public CpuReduceKindLayerAcc<ReduceMeanOp> {};
class CpuReduceMaxLayerAcc : public CpuReduceKindLayerAcc<ReduceMaxOp> {};
class CpuReduceMinLayerAcc : public CpuReduceKindLayerAcc<ReduceMinOp> {};
class CpuReduceProdLayerAcc : public CpuReduceKindLayerAcc<ReduceProdOp> {};
class CpuReduceL1LayerAcc : public CpuReduceKindLayerAcc<ReduceL1Op> {};
class CpuReduceSumSquareLayerAcc : public CpuReduceKindLayerAcc<ReduceSumSquareOp> {};
class CpuReduceL2LayerAcc : public CpuReduceKindLayerAcc<ReduceL2Op> {};
class CpuReduceLogSumLayerAcc : public CpuReduceKindLayerAcc<ReduceLogSumOp> {};
class CpuReduceLogSumExpLayerAcc : public CpuReduceKindLayerAcc<ReduceLogSumExpOp> {};

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_REDUCE_LAYER_ACC_H_
