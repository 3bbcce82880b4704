#ifndef KRN_LAYER_ELEMENTWISE_LAYER_H_
#define KRN_LAYER_ELEMENTWISE_LAYER_H_

#include "krn/layer/base_layer.h"
#include "krn/layer/layer_kind.h"

namespace krni {

// Shape base of the unary and element-wise layers: output 0 takes the dims of
// every input broadcast together, aligned at the last dimension. Reads no
// parameter record; the data type is the base rule's.
class ElementwiseLayer : public BaseLayer {
public:
    explicit ElementwiseLayer(LayerType type);
    ~ElementwiseLayer() override;

    // A single input keeps its dims. Fails with 0x3000 when extents differ
    // with neither 1, or when the layer has no input or output blob.
    Status InferOutputShape(bool ignore_error = false) override;
};

// Shape base of the one-operand kinds. Every device computes them from input
// 0 alone, into an output of its dims: a node naming more inputs computes
// alike while they broadcast to those dims. Where they would change the
// output's dims, no device computes it.
class OneOperandLayer : public ElementwiseLayer {
public:
    explicit OneOperandLayer(LayerType type);
    ~OneOperandLayer() override;

    // The element-wise shape; then 0x1000 "layer <name> (<type>) computes
    // from its first input alone: ..." (logged unless ignore_error) when the
    // inputs broadcast to other dims than input 0's.
    Status InferOutputShape(bool ignore_error = false) override;
};

// The one-operand kinds; each is registered in its own source file. The
// element-wise kinds with weights along the channels are in
// channel_weights_layer.h.
DECLARE_LAYER_KIND(ReluLayer, OneOperandLayer, LAYER_RELU);
DECLARE_LAYER_KIND(SigmoidLayer, OneOperandLayer, LAYER_SIGMOID);
DECLARE_LAYER_KIND(TanhLayer, OneOperandLayer, LAYER_TANH);
DECLARE_LAYER_KIND(AbsLayer, OneOperandLayer, LAYER_ABS);
DECLARE_LAYER_KIND(NegLayer, OneOperandLayer, LAYER_NEG);
DECLARE_LAYER_KIND(Relu6Layer, OneOperandLayer, LAYER_RELU6);
DECLARE_LAYER_KIND(SqrtLayer, OneOperandLayer, LAYER_SQRT);
DECLARE_LAYER_KIND(EluLayer, OneOperandLayer, LAYER_ELU);
DECLARE_LAYER_KIND(RsqrtLayer, OneOperandLayer, LAYER_RSQRT);
DECLARE_LAYER_KIND(ExpLayer, OneOperandLayer, LAYER_EXP);
DECLARE_LAYER_KIND(LogSigmoidLayer, OneOperandLayer, LAYER_LOGSIGMOID);
DECLARE_LAYER_KIND(HardSigmoidLayer, OneOperandLayer, LAYER_HARDSIGMOID);
DECLARE_LAYER_KIND(SoftplusLayer, OneOperandLayer, LAYER_SOFTPLUS);
DECLARE_LAYER_KIND(SignLayer, OneOperandLayer, LAYER_SIGN);
DECLARE_LAYER_KIND(CosLayer, OneOperandLayer, LAYER_COS);
DECLARE_LAYER_KIND(AcosLayer, OneOperandLayer, LAYER_ACOS);
DECLARE_LAYER_KIND(SinLayer, OneOperandLayer, LAYER_SIN);
DECLARE_LAYER_KIND(AsinLayer, OneOperandLayer, LAYER_ASIN);
DECLARE_LAYER_KIND(TanLayer, OneOperandLayer, LAYER_TAN);
DECLARE_LAYER_KIND(AtanLayer, OneOperandLayer, LAYER_ATAN);
DECLARE_LAYER_KIND(LogLayer, OneOperandLayer, LAYER_LOG);
DECLARE_LAYER_KIND(ReciprocalLayer, OneOperandLayer, LAYER_RECIPROCAL);
DECLARE_LAYER_KIND(FloorLayer, OneOperandLayer, LAYER_FLOOR);
DECLARE_LAYER_KIND(SeluLayer, OneOperandLayer, LAYER_SELU);
DECLARE_LAYER_KIND(CeilLayer, OneOperandLayer, LAYER_CEIL);
DECLARE_LAYER_KIND(ErfLayer, OneOperandLayer, LAYER_ERF);
DECLARE_LAYER_KIND(SoftsignLayer, OneOperandLayer, LAYER_SOFTSIGN);
DECLARE_LAYER_KIND(GeluLayer, OneOperandLayer, LAYER_GELU);
DECLARE_LAYER_KIND(NotLayer, OneOperandLayer, LAYER_NOT);

// Multiplies every channel by channel 0 of (sign(x - alpha) + beta) / gamma.
class SignedMulLayer : public OneOperandLayer {
public:
    SignedMulLayer();
    ~SignedMulLayer() override;

    // The one-operand shape; then 0x1000 "SignedMulLayer <name>: input has
    // too few dims" for an input without a channel axis (dim 1).
    Status InferOutputShape(bool ignore_error = false) override;
};
}  // namespace krni

#endif  // KRN_LAYER_ELEMENTWISE_LAYER_H_
