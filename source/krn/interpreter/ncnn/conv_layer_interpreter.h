#ifndef KRN_INTERPRETER_NCNN_CONV_LAYER_INTERPRETER_H_
#define KRN_INTERPRETER_NCNN_CONV_LAYER_INTERPRETER_H_

#include <memory>
#include <string>

#include "krn/core/status.h"
#include "krn/interpreter/layer_param/layer_resource.h"
#include "krn/interpreter/ncnn/serializer.h"
#include "krn/interpreter/net_structure.h"

namespace krni {

struct ConvLayerParam;

namespace ncnn {

// The weight step shared by the convolution and deconvolution coders: hands
// a new ConvLayerResource back through *resource, then reads the flagged
// filter of `weight_data_size` elements and, with a bias, `output_channel`
// floats. A layer without a ConvLayerParam gives 0x3000 `nil_message`.
Status ReadConvWeights(Deserializer& deserializer, const std::shared_ptr<LayerInfo>& info, LayerResource** resource,
                       const char* nil_message);

// The filter count a convolution or deconvolution line declares (id 6) is
// outputs x input channels / group x kernel extents; the input channels are
// not known before shape time, where the layer checks the exact count, so
// here it must be a positive multiple of outputs x kernel extents (0 when
// that is 0). 0x1000 "ncnn convolution filter count does not fit its outputs
// and kernel" otherwise, logged; negative values are left to the steps that
// read them.
Status CheckNcnnFilterCount(const std::string& layer_type, const ConvLayerParam& param);

}  // namespace ncnn
}  // namespace krni

#endif  // KRN_INTERPRETER_NCNN_CONV_LAYER_INTERPRETER_H_
