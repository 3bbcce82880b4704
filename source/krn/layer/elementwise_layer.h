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

// The element-wise kinds; each is registered in its own source file. Those
// with weights along the channels are in channel_weights_layer.h.
DECLARE_LAYER_KIND(ReluLayer, ElementwiseLayer, LAYER_RELU);
DECLARE_LAYER_KIND(SigmoidLayer, ElementwiseLayer, LAYER_SIGMOID);
DECLARE_LAYER_KIND(TanhLayer, ElementwiseLayer, LAYER_TANH);
DECLARE_LAYER_KIND(AbsLayer, ElementwiseLayer, LAYER_ABS);
DECLARE_LAYER_KIND(NegLayer, ElementwiseLayer, LAYER_NEG);
DECLARE_LAYER_KIND(Relu6Layer, ElementwiseLayer, LAYER_RELU6);
DECLARE_LAYER_KIND(SqrtLayer, ElementwiseLayer, LAYER_SQRT);
DECLARE_LAYER_KIND(EluLayer, ElementwiseLayer, LAYER_ELU);
DECLARE_LAYER_KIND(RsqrtLayer, ElementwiseLayer, LAYER_RSQRT);
DECLARE_LAYER_KIND(ExpLayer, ElementwiseLayer, LAYER_EXP);
DECLARE_LAYER_KIND(LogSigmoidLayer, ElementwiseLayer, LAYER_LOGSIGMOID);
DECLARE_LAYER_KIND(HardSigmoidLayer, ElementwiseLayer, LAYER_HARDSIGMOID);
DECLARE_LAYER_KIND(SoftplusLayer, ElementwiseLayer, LAYER_SOFTPLUS);
DECLARE_LAYER_KIND(SignLayer, ElementwiseLayer, LAYER_SIGN);
DECLARE_LAYER_KIND(CosLayer, ElementwiseLayer, LAYER_COS);
DECLARE_LAYER_KIND(AcosLayer, ElementwiseLayer, LAYER_ACOS);
DECLARE_LAYER_KIND(SinLayer, ElementwiseLayer, LAYER_SIN);
DECLARE_LAYER_KIND(AsinLayer, ElementwiseLayer, LAYER_ASIN);
DECLARE_LAYER_KIND(TanLayer, ElementwiseLayer, LAYER_TAN);
DECLARE_LAYER_KIND(AtanLayer, ElementwiseLayer, LAYER_ATAN);
DECLARE_LAYER_KIND(LogLayer, ElementwiseLayer, LAYER_LOG);
DECLARE_LAYER_KIND(ReciprocalLayer, ElementwiseLayer, LAYER_RECIPROCAL);
DECLARE_LAYER_KIND(FloorLayer, ElementwiseLayer, LAYER_FLOOR);
DECLARE_LAYER_KIND(SeluLayer, ElementwiseLayer, LAYER_SELU);
DECLARE_LAYER_KIND(CeilLayer, ElementwiseLayer, LAYER_CEIL);
DECLARE_LAYER_KIND(SignedMulLayer, ElementwiseLayer, LAYER_SIGNED_MUL);
DECLARE_LAYER_KIND(ErfLayer, ElementwiseLayer, LAYER_ERF);
DECLARE_LAYER_KIND(SoftsignLayer, ElementwiseLayer, LAYER_SOFTSIGN);
DECLARE_LAYER_KIND(GeluLayer, ElementwiseLayer, LAYER_GELU);
DECLARE_LAYER_KIND(NotLayer, ElementwiseLayer, LAYER_NOT);

}  // namespace krni

#endif  // KRN_LAYER_ELEMENTWISE_LAYER_H_
