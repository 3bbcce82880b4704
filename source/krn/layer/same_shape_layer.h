#ifndef KRN_LAYER_SAME_SHAPE_LAYER_H_
#define KRN_LAYER_SAME_SHAPE_LAYER_H_

#include "krn/layer/base_layer.h"
#include "krn/layer/layer_kind.h"

namespace krni {

// Shape base of the layers whose output 0 has exactly the dims of input 0;
// this step reads no parameter record (not even checked for presence): the
// kinds below add the rules of theirs that decide whether any device computes
// them, the softmax kinds their axis rule (softmax_layer.h). The data type is
// the base rule's.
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

// Normalisations across the channels (dim 1) of each position: input 0's
// dims, then an input of at least two dims, else 0x1000 "<layer_class>
// <name>: input has too few dims" (CheckSpatialInput): no acceleration has
// channels to run across in a smaller one.
class AcrossChannelsLayer : public SameShapeLayer {
public:
    ~AcrossChannelsLayer() override;

    Status InferOutputShape(bool ignore_error = false) override;

protected:
    AcrossChannelsLayer(LayerType type, const char* layer_class);

    const char* layer_class_;
};

// Local response normalisation; then, with an LRNLayerParam, a window of at
// least one channel, else 0x1000 "LRNLayer <name>: local size 0 is below 1":
// a window of no channel has no meaning the devices could share.
class LRNLayer : public AcrossChannelsLayer {
public:
    LRNLayer();
    ~LRNLayer() override;

    Status InferOutputShape(bool ignore_error = false) override;
};

// Division by a norm across the channels; then, with a NormalizeLayerParam,
// a record every device computes (NormalizeFaultOf), else 0x1000
// "NormalizeLayer <name>: <NormalizeFaultText>", as in "NormalizeLayer nz: a
// norm across spatial positions (across_spatial 1) is not supported: ...":
// refused when the instance is made, on every device, not by the
// acceleration's Forward.
class NormalizeLayer : public AcrossChannelsLayer {
public:
    NormalizeLayer();
    ~NormalizeLayer() override;

    Status InferOutputShape(bool ignore_error = false) override;
};

}  // namespace krni

#endif  // KRN_LAYER_SAME_SHAPE_LAYER_H_
