#ifndef KRN_INTERPRETER_NCNN_CONV_LAYER_INTERPRETER_H_
#define KRN_INTERPRETER_NCNN_CONV_LAYER_INTERPRETER_H_

#include <memory>

#include "krn/core/status.h"
#include "krn/interpreter/layer_param/layer_resource.h"
#include "krn/interpreter/ncnn/serializer.h"
#include "krn/interpreter/net_structure.h"

namespace krni {
namespace ncnn {

// The weight step shared by the convolution and deconvolution coders: hands
// a new ConvLayerResource back through *resource, then reads the flagged
// filter of `weight_data_size` elements and, with a bias, `output_channel`
// floats. A layer without a ConvLayerParam gives 0x3000 `nil_message`.
Status ReadConvWeights(Deserializer& deserializer, const std::shared_ptr<LayerInfo>& info, LayerResource** resource,
                       const char* nil_message);

}  // namespace ncnn
}  // namespace krni

#endif  // KRN_INTERPRETER_NCNN_CONV_LAYER_INTERPRETER_H_
