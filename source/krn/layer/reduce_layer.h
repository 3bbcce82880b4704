#ifndef KRN_LAYER_REDUCE_LAYER_H_
#define KRN_LAYER_REDUCE_LAYER_H_

#include "krn/layer/base_layer.h"
#include "krn/layer/layer_kind.h"

namespace krni {

// Shape base of the reductions: input 0's dims with the reduced axes kept as 1
// or removed. Normalises its ReduceLayerParam in place for the accelerations:
// an empty `axes` (or `all_reduce`) becomes every axis, negative axes count
// from the end. Never registered itself.
class ReduceLayer : public BaseLayer {
public:
    explicit ReduceLayer(LayerType type);
    ~ReduceLayer() override;

    // An axes input is a list, never read here; the values come from input 0.
    bool AcceptsEmptyInput(size_t index) const override { return index >= 1; }

    // 0x4000 without a ReduceLayerParam or for an axis outside -rank .. rank-1
    // (axes before it stay normalised, the output dims unchanged).
    Status InferOutputShape(bool ignore_error = false) override;
};

// The reduce kinds; each is registered in its own source file.
DECLARE_LAYER_KIND(ReduceSumLayer, ReduceLayer, LAYER_REDUCE_SUM);
DECLARE_LAYER_KIND(ReduceMeanLayer, ReduceLayer, LAYER_REDUCE_MEAN);
DECLARE_LAYER_KIND(ReduceMaxLayer, ReduceLayer, LAYER_REDUCE_MAX);
DECLARE_LAYER_KIND(ReduceL1Layer, ReduceLayer, LAYER_REDUCE_L1);
DECLARE_LAYER_KIND(ReduceL2Layer, ReduceLayer, LAYER_REDUCE_L2);
DECLARE_LAYER_KIND(ReduceLogSumLayer, ReduceLayer, LAYER_REDUCE_LOG_SUM);
DECLARE_LAYER_KIND(ReduceLogSumExpLayer, ReduceLayer, LAYER_REDUCE_LOG_SUM_EXP);
DECLARE_LAYER_KIND(ReduceMinLayer, ReduceLayer, LAYER_REDUCE_MIN);
DECLARE_LAYER_KIND(ReduceProdLayer, ReduceLayer, LAYER_REDUCE_PROD);
DECLARE_LAYER_KIND(ReduceSumSquareLayer, ReduceLayer, LAYER_REDUCE_SUM_SQUARE);

}  // namespace krni

#endif  // KRN_LAYER_REDUCE_LAYER_H_
