#ifndef KRN_LAYER_SAME_SHAPE_LAYER_H_
#define KRN_LAYER_SAME_SHAPE_LAYER_H_

#include "krn/layer/base_layer.h"
#include "krn/layer/layer_kind.h"

namespace krni {

// Shape base of the layers whose output 0 has exactly the dims of input 0;
// their norms and epsilons matter to the accelerations only, so the parameter
// record is not read (not even checked for presence). The data type is the
// base rule's. The softmax kinds add their axis rule (softmax_layer.h).
class SameShapeLayer : public BaseLayer {
public:
    explicit SameShapeLayer(LayerType type);
    ~SameShapeLayer() override;

    // The base step (its status dropped), then input 0's dims; 0x3000 only for
    // a node without input or output blob.
    Status InferOutputShape(bool ignore_error = false) override;
};

// Group normalisation: input 0's dims; then, with a GroupNormLayerParam, a
// group of at least 1 that divides the channels (dim 1) and input 1 (scales)
// holding a value per channel, as input 2 (biases) does when it is given and
// not empty, else 0x1000 "GroupNormLayer <name>: <what>" (see
// CheckChannelWeightLists): refused on every device when the instance is
// made or at a reshape, not by the acceleration's Forward.
class GroupNormLayer : public SameShapeLayer {
public:
    GroupNormLayer();
    ~GroupNormLayer() override;

    // A bias input of no element is no bias.
    bool AcceptsEmptyInput(size_t index) const override { return index == 2; }
    Status InferOutputShape(bool ignore_error = false) override;
};

// Local response normalisation: input 0's dims; then, with an LRNLayerParam,
// an input of at least two dims and a window of at least one channel, else
// 0x1000 "LRNLayer <name>: <what>": a window of no channel has no meaning the
// devices could share, so it is refused when the instance is made.
class LRNLayer : public SameShapeLayer {
public:
    LRNLayer();
    ~LRNLayer() override;

    Status InferOutputShape(bool ignore_error = false) override;
};

// The kinds; each is registered in its own source file.
DECLARE_LAYER_KIND(NormalizeLayer, SameShapeLayer, LAYER_NORMALIZE);

}  // namespace krni

#endif  // KRN_LAYER_SAME_SHAPE_LAYER_H_
