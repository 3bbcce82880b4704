#ifndef KRN_LAYER_CHANNEL_WEIGHTS_LAYER_H_
#define KRN_LAYER_CHANNEL_WEIGHTS_LAYER_H_

#include <string>
#include <vector>

#include "krn/layer/elementwise_layer.h"

namespace krni {

// A list of weights read along the channels (dim 1) of a layer's input: what
// it is ("scale"), the values it holds, the values the kind reads at the
// input's channels and the type it holds them in.
struct ChannelWeightList {
    const char* what;
    int count;
    int needed;
    DataType type = DATA_TYPE_FLOAT;
};

// 0x1000 "<layer_class> <layer_name>: the bias holds int8 values, which no
// device reads" when a list holds values of a type other than float or half
// (every device reads those by value); else 0x1000 "<layer_class>
// <layer_name>: the scale holds 1 and the bias 1 values for 3 channels"
// (every list named) when a list holds other than the values needed; logged
// unless quiet; OK otherwise.
Status CheckChannelWeightLists(const char* layer_class, const std::string& layer_name, int channels,
                               const std::vector<ChannelWeightList>& lists, bool quiet);

// Shape base of the element-wise kinds whose resource holds weights along
// the channels of input 0. Their accelerations read a weight per channel, so
// the counts are checked here, at every shape step, once for every device:
// a model whose weights fit other channels is refused when the instance is
// made, or at the reshape that changes the channels, never by one device's
// Forward.
class ChannelWeightsLayer : public ElementwiseLayer {
public:
    ~ChannelWeightsLayer() override;

    // The element-wise shape; then the kind's record and resource (0x1000
    // "<layer_class> <layer_name>: it stores no weights, ..."), an input of
    // at least two dims (RefuseNamingLayer) and every weight list of the
    // count needed (CheckChannelWeightLists).
    Status InferOutputShape(bool ignore_error = false) override;

protected:
    ChannelWeightsLayer(LayerType type, const char* layer_class);

    // The kind's lists at `channels`; false without its param or resource.
    virtual bool WeightLists(int channels, std::vector<ChannelWeightList>* lists) const = 0;

private:
    const char* layer_class_;
};

// x * scale[c] + bias[c]: one scale, or one per channel; no bias, or as many
// as scales.
class BatchNormLayer : public ChannelWeightsLayer {
public:
    BatchNormLayer();
    ~BatchNormLayer() override;

protected:
    BatchNormLayer(LayerType type, const char* layer_class);
    bool WeightLists(int channels, std::vector<ChannelWeightList>* lists) const override;
};

// The batch norm's weights under the scale type.
class ScaleLayer : public BatchNormLayer {
public:
    ScaleLayer();
    ~ScaleLayer() override;
};

// A slope per channel, or one shared slope (the record's flag or a single
// slope; with the flag the first of several serves).
class PReluLayer : public ChannelWeightsLayer {
public:
    PReluLayer();
    ~PReluLayer() override;

protected:
    bool WeightLists(int channels, std::vector<ChannelWeightList>* lists) const override;
};

// A bias per channel.
class BiasAddLayer : public ChannelWeightsLayer {
public:
    BiasAddLayer();
    ~BiasAddLayer() override;

protected:
    bool WeightLists(int channels, std::vector<ChannelWeightList>* lists) const override;
};

}  // namespace krni

#endif  // KRN_LAYER_CHANNEL_WEIGHTS_LAYER_H_
