#ifndef KRN_DEVICE_CPU_ACC_CPU_UNARY_LAYER_ACC_H_
#define KRN_DEVICE_CPU_ACC_CPU_UNARY_LAYER_ACC_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "krn/device/cpu/cpu_layer_acc.h"

namespace krni {

// One element-wise function of a unary kind. The int32 and int8 forms return
// their argument unless a kind says otherwise.
struct unary_operator {
    virtual ~unary_operator() = default;
    // Copies the kind's constants from the param record, at every Reshape of
    // the frame; the default keeps the pointer and cannot fail.
    virtual Status Init(LayerParam* param);
    virtual float operator()(float x) = 0;
    virtual int operator()(int x) { return x; }
    virtual int8_t operator()(int8_t x) { return x; }

    LayerParam* param_ = nullptr;
};

#define DECLARE_UNARY_OPERATOR(name) \
    struct name : public unary_operator { float operator()(float x) override; }

DECLARE_UNARY_OPERATOR(acos_operator);
DECLARE_UNARY_OPERATOR(asin_operator);
DECLARE_UNARY_OPERATOR(atan_operator);
DECLARE_UNARY_OPERATOR(ceil_operator);
DECLARE_UNARY_OPERATOR(cos_operator);
DECLARE_UNARY_OPERATOR(erf_operator);
DECLARE_UNARY_OPERATOR(exp_operator);
DECLARE_UNARY_OPERATOR(floor_operator);
DECLARE_UNARY_OPERATOR(log_operator);
DECLARE_UNARY_OPERATOR(log_sigmoid_operator);
DECLARE_UNARY_OPERATOR(reciprocal_operator);
DECLARE_UNARY_OPERATOR(RSQRT_OP);
DECLARE_UNARY_OPERATOR(sigmoid_operator);
DECLARE_UNARY_OPERATOR(sin_operator);
DECLARE_UNARY_OPERATOR(softplus_operator);
DECLARE_UNARY_OPERATOR(sqrt_operator);
DECLARE_UNARY_OPERATOR(tan_operator);
DECLARE_UNARY_OPERATOR(tanh_operator);

#undef DECLARE_UNARY_OPERATOR

// -x: the sign bit flipped for float, two's complement (wrapping) otherwise.
struct neg_operator : public unary_operator {
    float operator()(float x) override;
    int operator()(int x) override;
    int8_t operator()(int8_t x) override;
};

// Logical not of bytes; float and int32 pass unchanged.
struct not_operator : public unary_operator {
    float operator()(float x) override { return x; }
    int8_t operator()(int8_t x) override { return x == 0 ? 1 : 0; }
};

// 0 up to lower_bound, alpha * x + beta below upper_bound, 1 from there; NaN
// stays. A slope not above 0 clamps alpha * x + beta to [0, 1] instead.
struct hardsigmoid_operator : public unary_operator {
    Status Init(LayerParam* param) override;
    float operator()(float x) override;
    float lower_bound = 0.0f, upper_bound = 0.0f, alpha = 0.0f, beta = 0.0f;
};

struct elu_operator : public unary_operator {
    Status Init(LayerParam* param) override;
    float operator()(float x) override;
    float alpha = 0.0f;
};

struct selu_operator : public unary_operator {
    Status Init(LayerParam* param) override;
    float operator()(float x) override;
    float alpha = 0.0f, gamma = 0.0f;
};

// |x|; int32 wraps, so the most negative value stays itself.
struct abs_operator : public unary_operator {
    float operator()(float x) override;
    int operator()(int x) override;
};

// 1, -1 or x itself (zeros and NaN); -1, 0 or 1 for int32.
struct sign_operator : public unary_operator {
    float operator()(float x) override;
    int operator()(int x) override;
};

// Bounded from above, then from below: min > max gives min, NaN stays. Int32
// values are bounded by the integers within the bounds (a NaN bound bounds
// nothing).
struct clip_operator : public unary_operator {
    Status Init(LayerParam* param) override;
    float operator()(float x) override;
    int operator()(int x) override;
    float min = 0.0f, max = 0.0f;
    int int_min = 0, int_max = 0;
};

// powf(x * scale + shift, exponent).
struct power_operator : public unary_operator {
    Status Init(LayerParam* param) override;
    float operator()(float x) override;
    float scale = 0.0f, shift = 0.0f, exponent = 0.0f;
};

// Frame of the unary kinds: applies op_ to every element in the output's data
// type (float, int32, int8; quantised int8 through the blobs' scales).
class CpuUnaryLayerAcc : public CpuLayerAcc {
public:
    ~CpuUnaryLayerAcc() override;

    // The operator's Init with the param (0x3000 without an operator): the
    // layer reads values computed from the dims (a folded exponent, clip
    // bounds) into the record again before every Reshape.
    Status Reshape(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;
    // 0x4000 "Error: CpuUnaryLayerAcc layer acc dont support datatype" for
    // half, bfloat16 and int64; quantised int8 needs rank 2 or more and scale
    // lists of one entry or one per channel (0x4000 otherwise).
    Status Forward(const std::vector<Blob*>& inputs, const std::vector<Blob*>& outputs) override;

protected:
    std::shared_ptr<unary_operator> op_;
};

// A kind: the frame with its operator.
template <typename Op>
class CpuUnaryKindLayerAcc : public CpuUnaryLayerAcc {
public:
    CpuUnaryKindLayerAcc() { op_ = std::make_shared<Op>(); }
};

#define DECLARE_CPU_UNARY_ACC(class_name, op) \
    class class_name : public CpuUnaryKindLayerAcc<op> {}

DECLARE_CPU_UNARY_ACC(CpuAbsLayerAcc, abs_operator);
DECLARE_CPU_UNARY_ACC(CpuAcosLayerAcc, acos_operator);
DECLARE_CPU_UNARY_ACC(CpuAsinLayerAcc, asin_operator);
DECLARE_CPU_UNARY_ACC(CpuAtanLayerAcc, atan_operator);
DECLARE_CPU_UNARY_ACC(CpuCeilLayerAcc, ceil_operator);
DECLARE_CPU_UNARY_ACC(CpuClipLayerAcc, clip_operator);
DECLARE_CPU_UNARY_ACC(CpuCosLayerAcc, cos_operator);
DECLARE_CPU_UNARY_ACC(CpuEluLayerAcc, elu_operator);
DECLARE_CPU_UNARY_ACC(CpuErfLayerAcc, erf_operator);
DECLARE_CPU_UNARY_ACC(CpuExpLayerAcc, exp_operator);
DECLARE_CPU_UNARY_ACC(CpuFloorLayerAcc, floor_operator);
DECLARE_CPU_UNARY_ACC(CpuHardSigmoidLayerAcc, hardsigmoid_operator);
DECLARE_CPU_UNARY_ACC(CpuLogLayerAcc, log_operator);
DECLARE_CPU_UNARY_ACC(CpuLogSigmoidLayerAcc, log_sigmoid_operator);
DECLARE_CPU_UNARY_ACC(CpuNegLayerAcc, neg_operator);
DECLARE_CPU_UNARY_ACC(CpuNotLayerAcc, not_operator);
DECLARE_CPU_UNARY_ACC(CpuReciprocalLayerAcc, reciprocal_operator);
DECLARE_CPU_UNARY_ACC(CpuRsqrtLayerAcc, RSQRT_OP);
DECLARE_CPU_UNARY_ACC(CpuSeluLayerAcc, selu_operator);
DECLARE_CPU_UNARY_ACC(CpuSigmoidLayerAcc, sigmoid_operator);
DECLARE_CPU_UNARY_ACC(CpuSignLayerAcc, sign_operator);
DECLARE_CPU_UNARY_ACC(CpuSinLayerAcc, sin_operator);
DECLARE_CPU_UNARY_ACC(CpuSoftplusLayerAcc, softplus_operator);
DECLARE_CPU_UNARY_ACC(CpuSqrtLayerAcc, sqrt_operator);
DECLARE_CPU_UNARY_ACC(CpuTanLayerAcc, tan_operator);
DECLARE_CPU_UNARY_ACC(CpuTanhLayerAcc, tanh_operator);
DECLARE_CPU_UNARY_ACC(CpuPowLayerAcc, power_operator);

#undef DECLARE_CPU_UNARY_ACC

}  // namespace krni

#endif  // KRN_DEVICE_CPU_ACC_CPU_UNARY_LAYER_ACC_H_
